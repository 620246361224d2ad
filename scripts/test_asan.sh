#!/usr/bin/env bash
# Builds velk and its Linux tests once more with AddressSanitizer and
# UndefinedBehaviorSanitizer (GCC, a build folder of its own) and runs them.
# A finding stops the test program, so the test fails with the report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${VELK_ASAN_BUILD_DIR:-build-asan}
# The test programs ctest runs (with what they start); not the Wine suite.
bash scripts/build_sanitized.sh "$build" g++ '^(unit_[a-z]+|e2e)$' -DVELK_BUILD_TESTS=ON -DVELK_SANITIZE=ON
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure
