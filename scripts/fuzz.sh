#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang's libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer, then runs every target over its seeds (and
# the inputs kept in tests/fuzz/corpus) and on for a bounded time from a
# fixed seed, all targets at once. An input that crashes a target, or hangs
# it, is saved as build-fuzz/crashes/<target>-crash-… (the last run's only)
# and fails the run; keep it in tests/fuzz/corpus/<target>/ once its fault
# is fixed.
#
#   fuzz.sh [seconds]   seconds each target fuzzes after its seeds
#                       (default VELK_FUZZ_SECONDS, else 20)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${VELK_FUZZ_BUILD_DIR:-build-fuzz}
case $build in /*) ;; *) build="$root/$build" ;; esac
seconds=${1:-${VELK_FUZZ_SECONDS:-20}}

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed; the fuzz targets are not built (scripts/setup.sh test installs it)"
  exit 0
fi
bash scripts/build_sanitized.sh "$build" clang++ '^fuzz_[a-z_]+$' -DVELK_BUILD_TESTS=OFF -DVELK_BUILD_FUZZ=ON
targets=$(awk '!/^#/ && NF { print $1 }' tests/fuzz/seeds.txt | sort -u)

work="$build/fuzz-run"
crashes="$build/crashes"
rm -rf "$work" "$crashes"
mkdir -p "$work" "$crashes"

# Each seed as the target reads it: the selector byte, then the bytes.
seed=0
while read -r target selector kind path; do
  case $target in '#'* | '') continue ;; esac
  dir="$work/$target/corpus"
  mkdir -p "$dir"
  out="$dir/seed-$((seed += 1))"
  {
    [ "$selector" = - ] || printf "\\$(printf '%03o' "$selector")"
    case $kind in
      file) cat "$path" ;;
      tar) tar -C "$path" --sort=name --owner=0 --group=0 --mtime=@0 -cf - . | gzip -n ;;
      envelope)
        printf '{"snapshot":{"packages":'; cat "$path/packages.json"
        printf ',"environment":'; cat "$path/env.json"
        printf ',"vscode":'; cat "$path/vscode_extensions.json"
        printf ',"git":'; cat "$path/git_config.json"
        printf '}}' ;;
      *) echo "fuzz: unknown seed kind $kind" >&2; exit 2 ;;
    esac
  } >"$out"
done <tests/fuzz/seeds.txt

# The command line's words come from the command table itself.
python3 - src/main/command_table.hpp src/main/command_table.cpp >"$work/command_line.dict" <<'PY'
import re, sys
text = "".join(open(p).read() for p in sys.argv[1:])
words = {"--help", "-h", "--version", "-V", "--", "="}
words |= set(re.findall(r'(?:row|group)<\w+>\(\s*"([a-z][a-z-]*)"', text))
words |= {"--" + n.replace("_", "-") for n in re.findall(r'Arg::\w+\("([a-z_]+)"', text)}
words |= {"-" + c for c in re.findall(r"short\('(.)'\)", text)}
for w in sorted(words):
    print('"%s"' % w.replace("\\", "\\\\").replace('"', '\\"'))
PY

dictionary() {
  case $1 in
    fuzz_records | fuzz_replies | fuzz_package_lists | fuzz_tool_output) echo "$root/tests/fuzz/dict/json.dict" ;;
    fuzz_settings | fuzz_profile) echo "$root/tests/fuzz/dict/yaml.dict" ;;
    fuzz_plugin_manifest) echo "$root/tests/fuzz/dict/toml.dict" ;;
    fuzz_command_line) echo "$work/command_line.dict" ;;
  esac
}

# Findings stop the target with the stack that led there.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
echo "fuzz: $(wc -w <<<"$targets") targets, ${seconds}s each after their seeds"
pids=()
for t in $targets; do
  corpora=("$work/$t/corpus")
  [ -d "$root/tests/fuzz/corpus/$t" ] && corpora+=("$root/tests/fuzz/corpus/$t")
  dict=$(dictionary "$t")
  (
    cd "$work/$t"
    # New inputs go to the first corpus folder, the one in the build folder.
    "$build/tests/fuzz/$t" -seed=1 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      ${dict:+-dict="$dict"} -artifact_prefix="$crashes/$t-" -print_final_stats=1 \
      "${corpora[@]}" >"$work/$t.log" 2>&1
  ) &
  pids+=("$!:$t")
done
failed=()
for entry in "${pids[@]}"; do
  if wait "${entry%%:*}"; then
    t=${entry#*:}
    echo "fuzz: $t $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$t.log" | grep -o '[0-9]*$') runs, no crash"
  else
    failed+=("${entry#*:}")
  fi
done
for t in "${failed[@]}"; do
  echo "fuzz: $t FAILED; its log ($work/$t.log) ends:" >&2
  tail -n 40 "$work/$t.log" >&2
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: the inputs are under $crashes" >&2
  exit 1
fi
