#!/usr/bin/env bash
# `velk history --json` over 300 snapshots against a Python script that only
# loads the four comparison documents of each folder; medians of 5 warm runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELK_BUILD_DIR:-$root/build-release}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target velk >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/make_history.py" "$work/vault"
NO_COLOR=1 "$build/velk" --velk-dir "$work/vault" history --json > /dev/null   # first run writes config.yaml
cat > "$work/load.py" <<'PY'
import json, os, sys
root = sys.argv[1]
for sid in os.listdir(os.path.join(root, "history")):
    for name in ("packages.json", "env.json", "vscode_extensions.json", "git_config.json"):
        with open(os.path.join(root, "history", sid, name)) as f:
            json.load(f)
PY
python3 - "$build/velk" "$work" <<'PY'
import statistics, subprocess, sys, time
velk, work = sys.argv[1], sys.argv[2]
cmds = {"velk history --json": [velk, "--velk-dir", work + "/vault", "history", "--json"],
        "python json.load": ["python3", work + "/load.py", work + "/vault"]}
times = {k: [] for k in cmds}
for _ in range(6):
    for name, argv in cmds.items():
        t = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
        times[name].append(time.perf_counter() - t)
med = {k: statistics.median(v[1:]) for k, v in times.items()}
for k, v in med.items():
    print(f"{k:22} median {v*1000:8.1f} ms")
ok = med["velk history --json"] < med["python json.load"]
print("budget (below the Python load):", "met" if ok else "MISSED")
sys.exit(0 if ok else 1)
PY
