#!/usr/bin/env bash
# Runs the Windows build under Wine: the Windows side's unit tests
# (windows_tests.exe), then the end-to-end suite that drives velk.exe
# (wine_e2e, a Linux program built with the Linux tests). Needs both builds:
# scripts/build.sh and scripts/build_windows.sh. Wine gets a prefix of its own
# in the Windows build folder, with HOME and the XDG folders there too, so it
# writes nothing outside; it makes no menu entries.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=$(realpath -m "${VELK_BUILD_DIR:-build}")
win="$build-win"
wine_home="$win/wine"
export WINEPREFIX="$wine_home/prefix" HOME="$wine_home/home" XDG_CONFIG_HOME="$wine_home/home/.config" \
  XDG_DATA_HOME="$wine_home/home/.local/share" XDG_CACHE_HOME="$wine_home/home/.cache" \
  WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$HOME" "$wine_home"
  wineboot --init >/dev/null 2>&1
  # A Windows 10 machine, as velk's users have, not Wine's default Windows 7.
  wine winecfg -v win10 >/dev/null 2>&1
  wineserver -w
fi
# One Wine server for the whole run instead of one per pause between programs.
wineserver -p
trap 'wineserver -k' EXIT
wine "$win/tests/windows/windows_tests.exe" "$@"
VELK_WIN_EXE="$win/velk.exe" "$build/tests/wine_e2e" "$@"
