#!/usr/bin/env bash
# Capture budgets of `velk snapshot`, against sleeping fake tools alone on PATH
# (bench/make_capture_fakes.py):
#  - time: twelve manager version probes, five toolchain probes and twelve
#    listers of 200 ms each, ten developer-tool probes of 20 ms; the floor is
#    taken from the fakes' own log: the sum of the calls made one after the
#    other plus the longest call of each group. Budget: max(1.1 x floor,
#    floor + 100 ms), judged on the median of the runs.
#  - memory: peak resident size (/usr/bin/time -f %M) of a capture of 24,000
#    recorded packages, without sleeps. Budget: under 64 MB.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELK_BUILD_DIR:-$root/build-release}
runs=${RUNS:-5}
packages=${PACKAGES:-24000}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target velk >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$root/bench/make_capture_fakes.py" "$work/timed" 120
python3 "$root/bench/make_capture_fakes.py" "$work/large" "$packages" --no-delay

python3 - "$build/velk" "$work" "$runs" "$packages" <<'PY'
import collections, json, os, shutil, statistics, subprocess, sys, time
velk, work, runs, packages = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])

def env_for(fakes, log):
    home = os.path.join(work, "home")
    os.makedirs(home, exist_ok=True)
    return {"PATH": os.path.join(fakes, "bin"), "HOME": home, "USERNAME": "bench", "NO_COLOR": "1",
            "GOBIN": os.path.join(fakes, "gobin"), "VELK_BENCH_LOG": log}

def fresh(fakes):
    state = os.path.join(fakes, "state")
    shutil.rmtree(state, ignore_errors=True)
    os.makedirs(state)

def capture(fakes, vault, log, wrap=()):
    fresh(fakes)
    if os.path.exists(log):
        os.remove(log)
    argv = list(wrap) + [velk, "--velk-dir", vault, "snapshot", "--no-push"]
    t = time.perf_counter()
    done = subprocess.run(argv, env=env_for(fakes, log), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    elapsed = time.perf_counter() - t
    if done.returncode != 0:
        sys.exit(f"velk snapshot failed: {done.stderr}")
    return elapsed, done.stderr

def floor_of(log):
    seq, groups, calls = 0.0, collections.defaultdict(float), collections.Counter()
    with open(log) as f:
        for line in f:
            group, delay = line.split()[:2]
            calls[group] += 1
            if group == "seq":
                seq += float(delay)
            else:
                groups[group] = max(groups[group], float(delay))
    return seq + sum(groups.values()), calls

timed = os.path.join(work, "timed")
log = os.path.join(work, "timed.log")
vault = os.path.join(work, "vault-timed")
capture(timed, vault, log)  # first run lays out the vault
results = []
for _ in range(runs):
    elapsed, _ = capture(timed, vault, log)
    floor, calls = floor_of(log)
    results.append((elapsed, floor))
floor = statistics.median(f for _, f in results)
median = statistics.median(e for e, _ in results)
budget = max(1.1 * floor, floor + 0.100)
print(f"calls per capture: {dict(sorted(calls.items()))}")
print(f"floor {floor*1000:.0f} ms; runs " + ", ".join(f"{e*1000:.0f}" for e, _ in results) + " ms")
print(f"median {median*1000:.0f} ms, budget {budget*1000:.0f} ms: " + ("met" if median <= budget else "MISSED"))
ok = median <= budget

large = os.path.join(work, "large")
vault = os.path.join(work, "vault-large")
capture(large, vault, os.path.join(work, "large.log"))
_, stderr = capture(large, vault, os.path.join(work, "large.log"), wrap=("/usr/bin/time", "-f", "%M"))
peak_kb = int(stderr.strip().splitlines()[-1])
with open(os.path.join(vault, "packages.json")) as f:
    recorded = len(json.load(f)["packages"])
large_ok = peak_kb < 64 * 1024 and recorded == packages
print(f"{recorded} packages recorded; peak resident {peak_kb/1024:.1f} MB, budget 64 MB: "
      + ("met" if large_ok else "MISSED"))
sys.exit(0 if ok and large_ok else 1)
PY
