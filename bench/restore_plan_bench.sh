#!/usr/bin/env bash
# Budget of the restore plan (Release build): build_plan of 20,000 captured
# packages against 20,000 installed ones (half in common), twelve fake
# managers printing recorded listings: < 100 ms CPU of the velk process
# (children excluded), median of 5.
#   bench/restore_plan_bench.sh [BUILD_DIR]     (default: build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_BENCH=ON -DVELK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target restore_plan_bench >/dev/null

line=$("$build/bench/restore_plan_bench")
echo "$line" | awk '
  { live = $2; captured = $4; present = $6; cpu = $8 }
  END {
    if (live != 20000 || captured != 20000) { print "restore plan bench: wrong fixture: " $0; exit 1 }
    printf "build_plan, 20000 captured vs 20000 installed (%d in common): %.1f ms CPU (budget 100)\n", present, cpu
    if (cpu >= 100) { print "restore plan bench: over budget"; exit 1 }
  }'
