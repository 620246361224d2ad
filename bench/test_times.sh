#!/usr/bin/env bash
# How long the tests of each leg of scripts/test.sh take, against their
# timeouts: the ctest runs of the plain and the sanitizer build (300 s a
# test) and the three Wine programs (300 s each). Each leg runs as test.sh
# runs it, on builds that are already there; a leg whose build is missing is
# built first. Prints every leg's wall time and its slowest tests, each with
# its share of the timeout; a test past a third of it is marked.
#
#   test_times.sh [--cores N] [--load] [LEG...]
#
#   --cores N  run on the first N cores only (taskset), as a small machine
#   --load     keep as many busy processes beside the run as it has cores,
#              as another CPU-bound job of the same width would
#   LEG        plain, asan or wine (all three by default)
#
# Results and the conditions they were taken in: bench/ci_legs.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cores="" load=false legs=()
while [ $# -gt 0 ]; do
  case $1 in
    --cores) cores=$2; shift 2 ;;
    --load) load=true; shift ;;
    plain | asan | wine) legs+=("$1"); shift ;;
    *) echo "usage: test_times.sh [--cores N] [--load] [plain|asan|wine]..." >&2; exit 2 ;;
  esac
done
[ ${#legs[@]} -gt 0 ] || legs=(plain asan wine)
pin=()
[ -z "$cores" ] || pin=(taskset -c "0-$((cores - 1))")
out="$root/build-bench-times"
mkdir -p "$out"

busy=()
stop_load() { [ ${#busy[@]} -eq 0 ] || kill "${busy[@]}" 2>/dev/null || true; }
trap stop_load EXIT
if $load; then
  for _ in $("${pin[@]}" nproc | xargs seq); do
    "${pin[@]}" sh -c 'while :; do :; done' &
    busy+=("$!")
  done
fi

echo "$("${pin[@]}" nproc) cores$($load && echo ", ${#busy[@]} busy processes beside"); load before: $(cut -d' ' -f1-3 /proc/loadavg)"

# The slowest tests of a log: ctest's "Test #n: name ... Passed 12.34 sec"
# lines, or GoogleTest's "[       OK ] name (1234 ms)" lines.
slowest() {
  local log=$1 timeout=$2
  awk -v timeout="$timeout" '
    { sub(/\r$/, "") }  # the Windows programs end their lines with CR LF
    /Test +#[0-9]+: / { for (i = 1; i <= NF; i++) if ($i == "sec") print $(i - 1), $4 }
    /^\[ +(OK|FAILED) +\] .* \([0-9]+ ms\)$/ { ms = $(NF - 1); sub(/^\(/, "", ms); print ms / 1000, $(NF - 2) }
  ' "$log" | sort -rn | head -5 | awk -v timeout="$timeout" '{
    mark = $1 > timeout / 3 ? "  <-- past a third of its timeout" : ""
    printf "    %8.2f s  %3d%%  %s%s\n", $1, 100 * $1 / timeout, $2, mark
  }'
}

leg() {
  local name=$1; shift
  local started=$SECONDS status=0
  "${pin[@]}" "$@" >"$out/$name.log" 2>&1 || status=$?
  echo "$name: $((SECONDS - started)) s$([ "$status" -eq 0 ] || echo ", FAILED (exit $status); see $out/$name.log")"
}

for l in "${legs[@]}"; do
  case $l in
    plain)
      [ -x build/velk ] || bash scripts/build.sh >/dev/null
      leg plain bash -c 'ctest --test-dir build -j"$(nproc)" --output-on-failure'
      slowest "$out/plain.log" 300 ;;
    asan)
      leg asan bash scripts/test_asan.sh
      slowest "$out/asan.log" 300 ;;
    wine)
      [ -x build-win/velk.exe ] || bash scripts/build_windows.sh >/dev/null
      leg wine bash scripts/test_windows.sh
      # Wine's bound is on each program, not each test.
      awk '{ sub(/\r$/, "") } /^\[==========\] .* ran\. \([0-9]+ ms total\)$/ {
        ms = $(NF - 2); sub(/^\(/, "", ms)
        printf "    %8.2f s  %3d%%  a program of %s tests\n", ms / 1000, ms / 3000, $2
      }' "$out/wine.log"
      echo "    slowest tests:"
      slowest "$out/wine.log" 300 ;;
  esac
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
