#!/usr/bin/env bash
# Compiles every Windows source with the MinGW-w64 cross compiler, so the
# Windows side cannot rot unseen on a Linux build. Platform-neutral sources
# are checked too, except those that reach (through our own headers) a
# library whose headers scripts/win_headers.sh does not provide.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
headers=$(realpath -m "${VELK_BUILD_DIR:-build}-win/include")
bash scripts/win_headers.sh "$headers"
list="$headers/../files.txt"
python3 - > "$list" <<'PY'
import os, re, pathlib
src = pathlib.Path("src")
heavy = re.compile(r"#\s*include\s*<(toml\+\+|httplib|libsecret)")
local = re.compile(r'#\s*include\s*"([^"]+)"')
memo = {}
def reaches_heavy(path, seen):
    if path in memo: return memo[path]
    if path in seen or not path.exists(): return False
    seen.add(path)
    text = path.read_text(errors="replace")
    result = bool(heavy.search(text)) or any(reaches_heavy(src / m, seen) for m in local.findall(text))
    memo[path] = result
    return result
for f in sorted(src.rglob("*.cpp")):
    name = f.name
    if name.endswith("_posix.cpp"): continue
    if name.endswith("_win.cpp") or not reaches_heavy(f, set()):
        print(f)
PY
export VELK_WIN_CXX="x86_64-w64-mingw32-g++-posix -std=c++20 -fsyntax-only -Wall -Wextra -Werror
  -Wno-missing-field-initializers -DFMT_HEADER_ONLY -D_WIN32_WINNT=0x0A00 -DUNICODE -D_UNICODE
  -Isrc -isystem $headers"
count=$(wc -l < "$list")
if xargs -P"$(nproc)" -I{} sh -c '$VELK_WIN_CXX "$1" || { echo "windows: $1 does not compile" >&2; exit 1; }' _ {} \
     < "$list"; then
  echo "windows: $count sources compile for Windows"
else
  exit 1
fi
