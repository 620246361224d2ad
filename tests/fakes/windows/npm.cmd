@echo off
rem Fake npm (npm.cmd, as Node.js installs it): "--version" and the global
rem list as JSON. Appends "npm <arguments>" to %VELK_FAKE_LOG%.
>>"%VELK_FAKE_LOG%" echo npm %*
if "%~1"=="--version" (
  echo 10.2.4
  exit /b 0
)
if "%~1 %~2 %~3 %~4"=="list -g --depth=0 --json" (
  type "%VELK_FAKE_DATA%\npm-list.json"
  exit /b 0
)
>&2 echo Unknown command: "%~1"
exit /b 1
