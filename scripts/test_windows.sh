#!/usr/bin/env bash
# Cross-builds the runner's tests for Windows with MinGW-w64 and runs them
# under Wine, so the CreateProcessW side and cmd.exe quoting are exercised for
# real. Wine runs wholly inside the build folder (scripts/wine_env.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
win=$(realpath -m "${VELK_BUILD_DIR:-build}-win")
bash scripts/win_headers.sh "$win/include"
cmake -S tests/windows -B "$win/tests" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DVELK_WIN_HEADERS="$win/include" >/dev/null
# Quiet unless the build fails.
cmake --build "$win/tests" -j"$(nproc)" > "$win/tests/build.log" || { cat "$win/tests/build.log" >&2; exit 1; }

source scripts/wine_env.sh
velk_wine_prefix
wine "$win/tests/runner_tests.exe" "$@"
# The desktop tests need a display: a virtual one for this run only. A Wine
# server started without it would serve them no desktop, so none may run
# across the change, before or after. Wine's own processes complain on
# leaving when the display closes; that is not a failure.
wineserver -k >/dev/null 2>&1 || true
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" wine "$win/tests/window_tests.exe" "$@" \
  2> >(grep -v '^X connection to' >&2) || status=$?
wineserver -k >/dev/null 2>&1 || true
exit $status
