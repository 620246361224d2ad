#!/usr/bin/env bash
# Budget of the process dashboard (Release build): with 500 extra sleeping
# processes, one pass (process table, sort, frame into a buffer) takes under
# half the wall time of `ps -eo pid,ppid,rss,pcpu,comm`; medians of 20 runs.
#   bench/ps_bench.sh [BUILD_DIR]     (default: build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_BENCH=ON -DVELK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target ps_pass >/dev/null

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
for _ in $(seq 500); do
  sleep 600 &
  pids+=($!)
done

python3 - "$build/bench/ps_pass" <<'PY'
import statistics, subprocess, sys, time
runs = 20
passes = [int(l) / 1e6 for l in subprocess.run([sys.argv[1], str(runs)], capture_output=True, text=True, check=True).stdout.split()]
ps = []
for _ in range(runs):
    t = time.perf_counter()
    subprocess.run(["ps", "-eo", "pid,ppid,rss,pcpu,comm"], stdout=subprocess.DEVNULL, check=True)
    ps.append(time.perf_counter() - t)
ours, theirs = statistics.median(passes), statistics.median(ps)
print(f"ps pass median {ours*1000:.2f} ms, ps -eo median {theirs*1000:.2f} ms ({ours/theirs:.2f}x; budget under 0.5x)")
sys.exit(0 if ours < theirs / 2 else 1)
PY
