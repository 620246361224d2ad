#!/usr/bin/env bash
# Builds velk and runs its main job on a demo vault inside the ignored build
# folder, so nothing it captures lands in the tracked tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
build=${VELK_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target velk
"$build/velk" --velk-dir "$build/demo-vault" "$@"
