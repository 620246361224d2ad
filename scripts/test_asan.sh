#!/usr/bin/env bash
# Builds velk and its Linux tests once more with AddressSanitizer and
# UndefinedBehaviorSanitizer (GCC, a build folder of its own) and runs them.
# A finding stops the test program, so the test fails with the report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${VELK_ASAN_BUILD_DIR:-build-asan}
# The test programs ctest runs (with what they start); not the Wine suite.
bash scripts/build_sanitized.sh "$build" g++ '^(unit_[a-z]+|e2e|e2e_crash)$' -DVELK_BUILD_TESTS=ON -DVELK_SANITIZE=ON
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The crash tests look for memory faults here, on every run they make; the
# plain build's 50 kills each already reach the moments a kill can land on.
# A sanitized velk takes some 150 ms only to start, so fewer kills.
export VELK_CRASH_RUNS=${VELK_CRASH_RUNS:-10}
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure
