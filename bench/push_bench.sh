#!/usr/bin/env bash
# `velk push` of a vault whose packages.json holds 24,000 packages to a
# loopback ingest endpoint, the token in a real keyring of the run's own D-Bus
# session: median of 5 runs after a warm-up. Budget: under 1 s (Release).
#   bench/push_bench.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELK_BUILD_DIR:-$root/build-release}
runs=${RUNS:-5}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target velk >/dev/null
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server"; rm -rf "$work"' EXIT
python3 "$root/bench/make_push_vault.py" "$work/vault"
python3 "$root/bench/fake_ingest.py" "$work/port" &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
url="http://127.0.0.1:$(cat "$work/port")"

cat > "$work/run.sh" <<RUN
#!/usr/bin/env bash
set -euo pipefail
printf 'bench-token' | secret-tool store --label=bench service velk-cli user "velk-platform:$url"
velk=("$build/velk" --velk-dir "$work/vault")
NO_COLOR=1 "\${velk[@]}" history > /dev/null   # first run lays out the vault
sed -i -e "/^platform:/,\\\$ { s|^  url: null|  url: $url|; s|^  token_key: null|  token_key: velk-platform:$url| }" \\
  "$work/vault/config.yaml"
NO_COLOR=1 "\${velk[@]}" push > /dev/null       # warm-up
times=()
for _ in \$(seq $runs); do
  start=\$(date +%s.%N)
  NO_COLOR=1 "\${velk[@]}" push > /dev/null
  end=\$(date +%s.%N)
  times+=("\$(echo "\$end - \$start" | bc -l)")
done
printf '%s\n' "\${times[@]}" | sort -g | sed -n "$(( (runs + 1) / 2 ))p"
RUN
median=$(HOME="$work/home" XDG_RUNTIME_DIR="$work" dbus-run-session -- bash "$root/tests/e2e/keyring_session.sh" \
  bash "$work/run.sh")
printf 'velk push, 24,000 packages: median %.3f s (budget 1 s)\n' "$median"
awk -v m="$median" 'BEGIN { exit !(m < 1.0) }' || { echo "over budget" >&2; exit 1; }
