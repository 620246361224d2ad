#!/usr/bin/env bash
# Copies the header-only libraries the Windows build uses into their own
# folder, so the cross compiler never reads the host's /usr/include.
set -euo pipefail
dest=${1:?destination folder}
mkdir -p "$dest"
for lib in nlohmann fmt; do
  if [ ! -d "$dest/$lib" ] || [ -n "$(find "/usr/include/$lib" -newer "$dest/$lib" -print -quit)" ]; then
    rm -rf "${dest:?}/$lib"
    cp -r "/usr/include/$lib" "$dest/$lib"
  fi
done
