#!/usr/bin/env bash
# Builds velk and its Linux tests once more with AddressSanitizer and
# UndefinedBehaviorSanitizer (GCC, a build folder of its own) and runs them.
# A finding stops the test program, so the test fails with the report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${VELK_ASAN_BUILD_DIR:-build-asan}
bash scripts/setup.sh test
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# -O1 with line tables only: half the compile time of -O2 -g, and the
# reports still name file and line.
CXX=g++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DVELK_BUILD_TESTS=ON -DVELK_SANITIZE=ON "${launcher[@]}" >/dev/null
# Everything ctest runs; the Wine suite is not among it.
targets=$(cmake --build "$build" --target help | awk -F: '/^(unit_|e2e)/ { print "--target", $1 }')
cmake --build "$build" -j"$(nproc)" $targets
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure
