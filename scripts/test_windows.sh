#!/usr/bin/env bash
# Runs the Windows build under Wine: the Windows side's unit tests
# (windows_tests.exe), then the end-to-end suite that drives velk.exe
# (wine_e2e, a Linux program built with the Linux tests), and last the desktop
# tests (window_tests.exe) under a virtual display. Needs both builds:
# scripts/build.sh and scripts/build_windows.sh. Wine runs wholly inside the
# build folder (scripts/wine_env.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=$(realpath -m "${VELK_BUILD_DIR:-build}")
win="$build-win"

source scripts/wine_env.sh
velk_wine_prefix
# One Wine server for the whole run instead of one per pause between
# programs; the next run starts only once it has gone.
wineserver -p
stop_wine() { wineserver -k >/dev/null 2>&1 || true; wineserver -w; }
trap stop_wine EXIT
# A Windows 10 machine, as velk's users have, not Wine's default Windows 7.
wine winecfg -v win10 >/dev/null 2>&1
# Each suite takes seconds. Wine has been seen to leave a child hanging once in
# some hundred runs on a loaded machine: a bound turns that into a failure.
limit=(timeout --kill-after=10 300)
# On a loaded machine Wine now and then fails to start a process at all
# ("Internal error"). A test that failed is run once more, alone, and must
# pass then; a hang or a failure that repeats still fails the run.
run_suite() {
  local log
  log=$(mktemp)
  if "${limit[@]}" "$@" 2>&1 | tee "$log"; then rm -f "$log"; return 0; fi
  local failed
  failed=$(sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_./]*\) (.*/\1/p' "$log" | sort -u | paste -sd: -)
  rm -f "$log"
  [ -n "$failed" ] || return 1
  echo "Wine: running the failed tests once more: $failed" >&2
  "${limit[@]}" "$@" --gtest_filter="$failed"
}
run_suite wine "$win/tests/windows/windows_tests.exe" "$@"
VELK_WIN_EXE="$win/velk.exe" VELK_WIN_FAKES="$win/tests/windows/fakes" run_suite "$build/tests/wine_e2e" "$@"
# The desktop tests need a display: a virtual one for this run only. A Wine
# server started without it would serve them no desktop, so none may run
# across the change, before or after. Wine's own processes complain on
# leaving when the display closes; that is not a failure.
stop_wine
status=0
"${limit[@]}" xvfb-run -a -s "-screen 0 1280x1024x24" wine "$win/tests/windows/window_tests.exe" "$@" \
  2> >(grep -v '^X connection to' >&2) || status=$?
stop_wine
exit $status
