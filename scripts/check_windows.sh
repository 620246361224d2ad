#!/usr/bin/env bash
# Checks that the Windows side builds: links velk.exe and the Windows test
# programs with the MinGW-w64 cross compiler (see build_windows.sh).
exec bash "$(dirname "$0")/build_windows.sh" "$@"
