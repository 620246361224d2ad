#!/usr/bin/env bash
# Builds velk and every test (warnings are errors), then runs them all: the
# unit and end-to-end tests, the compile check of the Windows sources, and the
# Windows tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
bash scripts/check_windows.sh
bash scripts/test_windows.sh
ctest --test-dir "${VELK_BUILD_DIR:-build}" -j"$(nproc)" --output-on-failure
