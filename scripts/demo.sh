#!/usr/bin/env bash
# Builds velk and runs its main job, `velk snapshot`, on a demo vault inside
# the ignored build folder: a real capture holds the environment's secrets, so
# it never lands in the tracked tree. Other arguments run that command instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh --demo velk
build=${VELK_BUILD_DIR:-build}
if [ $# -eq 0 ]; then set -- snapshot; fi
"$build/velk" --velk-dir "$build/demo-vault" "$@"
