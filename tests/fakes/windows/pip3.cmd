@echo off
rem Fake pip3 whose Python has moved: the script launcher fails before pip
rem runs, for every command, with exit status 101. Appends "pip3 <arguments>"
rem to %VELK_FAKE_LOG%.
>>"%VELK_FAKE_LOG%" echo pip3 %*
>&2 echo Fatal error in launcher: Unable to create process using '"C:\Python312\python.exe"  "C:\Python312\Scripts\pip3.exe" %*': The system cannot find the file specified.
exit /b 101
