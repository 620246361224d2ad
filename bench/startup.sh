#!/usr/bin/env bash
# Start-up budget: `velk --version` and the banner on a warm vault, each
# against `git --version`; medians of interleaved runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELK_BUILD_DIR:-$root/build-release}
runs=${RUNS:-200}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target velk >/dev/null
velk="$build/velk"
vault=$(mktemp -d)
trap 'rm -rf "$vault"' EXIT
NO_COLOR=1 "$velk" --velk-dir "$vault" >/dev/null   # first run: lay out the vault

python3 - "$velk" "$vault" "$runs" <<'PY'
import statistics, subprocess, sys, time
velk, vault, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
cmds = {
    "git --version": ["git", "--version"],
    "velk --version": [velk, "--version"],
    "velk (banner)": [velk, "--velk-dir", vault],
}
times = {k: [] for k in cmds}
for _ in range(runs):
    for name, argv in cmds.items():
        t = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        times[name].append(time.perf_counter() - t)
base = statistics.median(times["git --version"])
ok = True
for name, ts in times.items():
    med = statistics.median(ts)
    ratio = med / base
    print(f"{name:16} median {med*1000:7.3f} ms  ({ratio:.2f}x git)")
    if name != "git --version" and ratio > 2.0:
        ok = False
print("budget (within 2x git --version):", "met" if ok else "MISSED")
sys.exit(0 if ok else 1)
PY
