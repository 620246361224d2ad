@echo off
rem Fake Git for Windows: its version and the recorded global configuration
rem listed with origins. Appends "git <arguments>" to %VELK_FAKE_LOG%.
>>"%VELK_FAKE_LOG%" echo git %*
if "%~1"=="--version" (
  echo git version 2.47.1.windows.1
  exit /b 0
)
if "%~1 %~2 %~3 %~4"=="config --global --list --show-origin" (
  type "%VELK_FAKE_DATA%\git-config-list.txt"
  exit /b 0
)
>&2 echo git: '%~1' is not a git command. See 'git --help'.
exit /b 1
