#!/usr/bin/env bash
# Configures and builds a sanitizer build folder, for test_asan.sh and
# fuzz.sh: -O1 with line tables only (half the compile time of -O2 -g, and
# the reports still name file and line), through ccache when it is there.
#
#   build_sanitized.sh BUILD-DIR COMPILER TARGET-REGEX [cmake option...]
#
# Builds the targets whose names match the (awk) regular expression.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1 compiler=$2 pattern=$3
shift 3
bash scripts/setup.sh test
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CXX=$compiler cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" "${launcher[@]}" "$@" >/dev/null
build_args=()
for t in $(cmake --build "$build" --target help | awk -F: -v p="$pattern" '$1 ~ p { print $1 }'); do
  build_args+=(--target "$t")
done
cmake --build "$build" -j"$(nproc)" "${build_args[@]}"
