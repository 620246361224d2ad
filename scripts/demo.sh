#!/usr/bin/env bash
# Builds velk and runs its main job, `velk snapshot`, on a demo vault inside
# the ignored build folder: a real capture holds the environment's secrets, so
# it never lands in the tracked tree. Other arguments run that command instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
build=${VELK_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target velk
# Without arguments: capture this machine into the demo vault.
if [ $# -eq 0 ]; then set -- snapshot; fi
"$build/velk" --velk-dir "$build/demo-vault" "$@"
