#!/usr/bin/env bash
# Copies into a folder of their own the headers the Windows build compiles
# against: the header-only libraries, and the headers of the compiled ones so
# that every source can at least be checked. The cross compiler never reads
# the host's /usr/include.
set -euo pipefail
dest=${1:?destination folder}
mkdir -p "$dest"
for lib in nlohmann fmt yaml-cpp openssl; do
  if [ ! -d "$dest/$lib" ] || [ -n "$(find "/usr/include/$lib" -newer "$dest/$lib" -print -quit)" ]; then
    rm -rf "${dest:?}/$lib"
    cp -r "/usr/include/$lib" "$dest/$lib"
  fi
done
# OpenSSL keeps its build configuration beside the architecture's headers.
cp -u /usr/include/x86_64-linux-gnu/openssl/*.h "$dest/openssl/"
for header in archive.h archive_entry.h zlib.h zconf.h; do
  cp -u "/usr/include/$header" "$dest/$header"
done
