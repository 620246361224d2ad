#!/usr/bin/env bash
# Budgets of the package listers (Release build):
#   probe_all_packages with twelve fake listers that each take 300 ms: < 450 ms wall;
#   reading 2,000 recorded packages of each of the twelve formats: < 50 ms CPU in total.
#   bench/packages_bench.sh [BUILD_DIR]     (default: build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_BENCH=ON -DVELK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target packages_bench >/dev/null

csv=$("$build/bench/packages_bench" --benchmark_format=csv 2>/dev/null)
echo "$csv" | awk -F, '
  /^"BM_ParseTwelveFormats"/               { parse = $4; parse_err = $9 }
  /^"BM_ProbeAllPackagesTwelveSlowListers/ { probe = $3; probe_err = $9 }
  END {
    if (parse == "" || probe == "" || parse_err == "true" || probe_err == "true") { print "packages bench: a benchmark failed"; exit 1 }
    printf "parse 12 x 2000 packages: %.1f ms CPU (budget 50)\n", parse
    printf "probe_all_packages, 12 listers of 300 ms: %.1f ms wall (budget 450)\n", probe
    if (parse >= 50 || probe >= 450) { print "packages bench: over budget"; exit 1 }
  }'
