#!/usr/bin/env bash
# Cross-builds the runner's tests for Windows with MinGW-w64 and runs them
# under Wine, so the CreateProcessW side and cmd.exe quoting are exercised for
# real. The Wine prefix lives in the build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
win=$(realpath -m "${VELK_BUILD_DIR:-build}-win")
bash scripts/win_headers.sh "$win/include"
cmake -S tests/windows -B "$win/tests" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DVELK_WIN_HEADERS="$win/include" >/dev/null
cmake --build "$win/tests" -j"$(nproc)" >/dev/null

export WINEPREFIX="$win/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -d "$WINEPREFIX" ] || wineboot --init >/dev/null 2>&1 || true
wine "$win/tests/runner_tests.exe" "$@"
