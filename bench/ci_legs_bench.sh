#!/usr/bin/env bash
# What the sanitizer leg (scripts/test_asan.sh) and the fuzz leg
# (scripts/fuzz.sh) add to a CI run: each from an empty build folder with
# the compiler cache off, as on a fresh machine; wall-clock and CPU time.
# Results, and the conditions they were taken in: bench/ci_legs.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out="$root/build-bench-legs"
export CCACHE_DISABLE=1
export VELK_ASAN_BUILD_DIR=build-bench-legs/asan VELK_FUZZ_BUILD_DIR=build-bench-legs/fuzz
rm -rf "$out"
mkdir -p "$out"
leg() {
  local name=$1; shift
  local status=0
  /usr/bin/time -f "$name: %e s wall, %U s user, %S s system" -o "$out/$name.time" "$@" >"$out/$name.log" 2>&1 ||
    status=$?
  cat "$out/$name.time"
  [ "$status" -eq 0 ] || echo "$name: FAILED (exit $status); see $out/$name.log"
}
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
leg asan-leg bash scripts/test_asan.sh
leg fuzz-leg bash scripts/fuzz.sh
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
grep -h '^fuzz: .* runs' "$out/fuzz-leg.log" || true
