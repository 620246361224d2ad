#!/usr/bin/env bash
# Links velk.exe for Windows with the MinGW-w64 cross compiler (static,
# Release), from the same sources as the Linux build with the *_win.cpp side
# chosen, together with the Windows test programs that scripts/test_windows.sh
# runs under Wine. The program lands in ${VELK_BUILD_DIR:-build}-win/velk.exe.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
export VELK_MINGW_CACHE=${VELK_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velk-mingw}
prefixes=$(bash scripts/setup_windows_libs.sh | paste -sd ';')
# The compiler's results are kept beside the libraries, so a fresh checkout
# on this machine compiles only what changed.
export CCACHE_DIR="$VELK_MINGW_CACHE/ccache" CCACHE_BASEDIR="$root"
win=$(realpath -m "${VELK_BUILD_DIR:-build}-win")
cmake -S . -B "$win" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELK_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DVELK_MINGW_PREFIXES="$prefixes" \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$win" -j"$(nproc)" "$@"
