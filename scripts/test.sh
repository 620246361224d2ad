#!/usr/bin/env bash
# Builds velk and every test (warnings are errors), then runs them all:
# velk.exe and the Windows tests cross-built with MinGW-w64 and run under
# Wine, the unit and end-to-end tests of the Linux build, the same tests
# built with the address and undefined-behaviour sanitizers, and a bounded
# run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
bash scripts/build_windows.sh
bash scripts/test_windows.sh
ctest --test-dir "${VELK_BUILD_DIR:-build}" -j"$(nproc)" --output-on-failure
bash scripts/test_asan.sh
bash scripts/fuzz.sh
