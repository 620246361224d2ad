#!/usr/bin/env bash
# Builds velk and every test, then runs them all: the unit and end-to-end
# tests, the compile check of the Windows sources, and the Windows tests
# under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
build=${VELK_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
bash scripts/check_windows.sh
bash scripts/test_windows.sh
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure
