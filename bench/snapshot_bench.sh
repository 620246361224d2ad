#!/usr/bin/env bash
# Capture budgets of `velk snapshot`, against sleeping fake tools alone on PATH
# (bench/make_capture_fakes.py):
#  - time: twelve manager version probes, five toolchain probes and twelve
#    listers of 200 ms each, ten developer-tool probes of 20 ms. The floor is
#    a replay in the same run (bench/replay_capture.py): the calls of each
#    capture, read from the fakes' log, started again in the same order and
#    groups by a minimal driver, so the fakes' own start-up is not taken for
#    velk's cost. Velk and the replay take turns. Budget: median of the
#    captures <= 1.1 x median of the replays.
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

PYTHONPATH="$root/bench" python3 - "$build/velk" "$work" "$runs" "$packages" <<'PY'
import collections, json, os, shutil, statistics, subprocess, sys, time
import replay_capture
velk, work, runs, packages = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])

def env_for(fakes, log):
    home = os.path.join(work, "home")
    tmp = os.path.join(work, "tmp")  # the winget export file
    for d in (home, tmp):
        os.makedirs(d, exist_ok=True)
    return {"PATH": os.path.join(fakes, "bin"), "HOME": home, "USERNAME": "bench", "NO_COLOR": "1",
            "GOBIN": os.path.join(fakes, "gobin"), "TMPDIR": tmp, "VELK_BENCH_LOG": log}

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

def calls_of(log):
    """(group, command) of every call, in a stable order, and the count per group."""
    with open(log) as f:
        calls = sorted(tuple(line.rstrip("\n").split(" ", 2)[::2]) for line in f)
    return calls, collections.Counter(group for group, _ in calls)

timed = os.path.join(work, "timed")
log = os.path.join(work, "timed.log")
replay_log = os.path.join(work, "replay.log")
vault = os.path.join(work, "vault-timed")
capture(timed, vault, log)  # first run lays out the vault
captures, replays = [], []
for _ in range(runs):
    elapsed, _ = capture(timed, vault, log)
    captures.append(elapsed)
    fresh(timed)
    if os.path.exists(replay_log):
        os.remove(replay_log)
    replays.append(replay_capture.replay(log, env_for(timed, replay_log)))
    calls, per_group = calls_of(log)
    if calls_of(replay_log)[0] != calls:
        sys.exit("the replay made other calls than velk")
median = statistics.median(captures)
floor = statistics.median(replays)
budget = 1.1 * floor
ms = lambda ts: ", ".join(f"{t*1000:.0f}" for t in ts)
print(f"calls per capture: {dict(sorted(per_group.items()))}")
print(f"replay runs {ms(replays)} ms; velk runs {ms(captures)} ms")
print(f"median {median*1000:.0f} ms = {median/floor:.2f} x replay {floor*1000:.0f} ms, "
      f"budget {budget*1000:.0f} ms (1.1 x): " + ("met" if median <= budget else "MISSED"))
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
