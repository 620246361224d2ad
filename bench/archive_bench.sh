#!/usr/bin/env bash
# Times folder archives against GNU tar (gzip level 6 on both sides) on the
# pinned fixture of make_archive_fixture.py: median of 5 runs after a warm-up.
# Budget: velk within 1.2x of `tar -czf` for create and of `tar -xzf` for extract.
#   bench/archive_bench.sh [BUILD_DIR]     (default: build-bench, Release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
runs=${RUNS:-5}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_BENCH=ON -DVELK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target archive_tool >/dev/null
tool="$build/bench/archive_tool"

work="$build/archive-bench"
fixture="$work/fixture"
if [ ! -f "$work/fixture.done" ]; then
  rm -rf "$work"
  mkdir -p "$work"
  python3 "$root/bench/make_archive_fixture.py" "$fixture"
  touch "$work/fixture.done"
fi
echo "fixture: $(find "$fixture" -type f | wc -l) files, $(du -sb "$fixture" | cut -f1) bytes"

now() { date +%s.%N; }

# median_of PREPARE COMMAND: runs PREPARE untimed, then times COMMAND.
median_of() {
  local prepare=$1 command=$2 times=() start end
  eval "$prepare"; eval "$command"  # warm-up
  for _ in $(seq "$runs"); do
    eval "$prepare"
    sync
    start=$(now); eval "$command"; end=$(now)
    times+=("$(echo "$end - $start" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n "$(( (runs + 1) / 2 ))p"
}

gnu_archive="$work/gnu.tar.gz"
velk_archive="$work/velk.tar.gz"
out="$work/out"

tar_create=$(median_of "rm -f $gnu_archive" "tar -czf $gnu_archive -C $fixture .")
velk_create=$(median_of "rm -f $velk_archive" "$tool create $fixture $velk_archive")
tar_extract=$(median_of "rm -rf $out && mkdir -p $out" "tar -xzf $gnu_archive -C $out")
velk_extract=$(median_of "rm -rf $out" "$tool extract $gnu_archive $out")
rm -rf "$out"

report() {
  local name=$1 ours=$2 theirs=$3 ratio
  ratio=$(echo "$ours / $theirs" | bc -l)
  printf '%-8s velk %6.3fs  tar %6.3fs  ratio %.2f  %s\n' "$name" "$ours" "$theirs" "$ratio" \
    "$(echo "$ratio <= 1.2" | bc -l | sed 's/1/within budget/; s/0/OVER BUDGET/')"
}
report create "$velk_create" "$tar_create"
report extract "$velk_extract" "$tar_extract"
echo "archive sizes: velk $(stat -c %s "$velk_archive"), tar $(stat -c %s "$gnu_archive")"
