#!/usr/bin/env bash
# Copies into a folder of their own the headers the Windows build compiles
# against: the header-only libraries, and the headers of the compiled ones so
# that every source can at least be checked. The cross compiler never reads
# the host's /usr/include.
set -euo pipefail
dest=${1:?destination folder}
mkdir -p "$dest"
for lib in nlohmann fmt yaml-cpp openssl curl; do
  if [ ! -d "$dest/$lib" ] || [ -n "$(find "/usr/include/$lib" "/usr/include/x86_64-linux-gnu/$lib" -newer "$dest/$lib" -print -quit 2>/dev/null)" ]; then
    rm -rf "${dest:?}/$lib"
    src_dir=/usr/include/$lib
    [ -d "$src_dir" ] || src_dir=/usr/include/x86_64-linux-gnu/$lib
    cp -r "$src_dir" "$dest/$lib"
  fi
done
# OpenSSL keeps its build configuration beside the architecture's headers.
cp -u /usr/include/x86_64-linux-gnu/openssl/*.h "$dest/openssl/"
for header in archive.h archive_entry.h zlib.h zconf.h; do
  cp -u "/usr/include/$header" "$dest/$header"
done
