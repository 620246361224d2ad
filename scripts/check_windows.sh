#!/usr/bin/env bash
# Compiles every Windows source with the MinGW-w64 cross compiler, so the
# Windows side cannot rot unseen on a Linux build. Platform-neutral sources
# are checked too, except those that need a library with no header-only form.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
headers=$(realpath -m "${VELK_BUILD_DIR:-build}-win/include")
bash scripts/win_headers.sh "$headers"
export VELK_WIN_CXX="x86_64-w64-mingw32-g++-posix -std=c++20 -fsyntax-only -Wall -Wextra
  -Wno-missing-field-initializers -DFMT_HEADER_ONLY -D_WIN32_WINNT=0x0A00 -DUNICODE -D_UNICODE
  -Isrc -isystem $headers"
{
  find src -name '*_win.cpp'
  find src -name '*.cpp' ! -name '*_win.cpp' ! -name '*_posix.cpp' \
    -exec grep -LE '#include <(yaml-cpp|archive|curl|openssl|toml\+\+|zlib|httplib)' {} +
} | sort > "$headers/../files.txt"
count=$(wc -l < "$headers/../files.txt")
if xargs -P"$(nproc)" -I{} sh -c '$VELK_WIN_CXX "$1" || { echo "windows: $1 does not compile" >&2; exit 1; }' _ {} \
     < "$headers/../files.txt"; then
  echo "windows: $count sources compile for Windows"
else
  exit 1
fi
