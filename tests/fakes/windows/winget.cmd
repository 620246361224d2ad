@echo off
rem Fake winget: "--version", and "export -o FILE ..." writing the recorded
rem export into FILE while it reports on standard output what it could not
rem export. Appends "winget <arguments>" to %VELK_FAKE_LOG%.
>>"%VELK_FAKE_LOG%" echo winget %*
if "%~1"=="--version" (
  echo v1.6.3482
  exit /b 0
)
if not "%~1 %~2"=="export -o" (
  >&2 echo Unrecognized command: '%~1'
  exit /b 1
)
echo Installed package is not available from any source: Microsoft Edge
echo Installed package is not available from any source: Microsoft Visual C++ 2015-2022 Redistributable (x64) - 14.38.33130
type "%VELK_FAKE_DATA%\winget-export.json" > "%~3"
