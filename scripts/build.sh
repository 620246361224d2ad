#!/usr/bin/env bash
# Installs what the build needs, configures the build folder and builds the
# given targets (everything when none are given).
#
#   build.sh [--demo] [target...]
#
# By default the tests are built too and every compiler warning is an error.
# With --demo only velk's own packages are installed, and a new build folder
# is configured without the tests; an existing one keeps its settings.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${VELK_BUILD_DIR:-build}
if [ "${1:-}" = --demo ]; then
  shift
  bash scripts/setup.sh build
  options=()
  [ -f "$build/CMakeCache.txt" ] || options=(-DVELK_BUILD_TESTS=OFF)
else
  bash scripts/setup.sh test
  options=(-DVELK_BUILD_TESTS=ON -DVELK_WERROR=ON)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
