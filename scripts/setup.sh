#!/usr/bin/env bash
# Installs every system package the build and the tests need. Idempotent and
# quiet when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  nlohmann-json3-dev libyaml-cpp-dev libtomlplusplus-dev libfmt-dev
  libarchive-dev zlib1g-dev libcurl4-openssl-dev libssl-dev libsecret-1-dev
  libcpp-httplib-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix wine wine64
  dpkg-dev libz-mingw-w64-dev python3 ccache
  tmux tar
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The machine image may bring its own node, python and rust toolchains; only
# fall back to Debian's when a command is absent.
command -v npm >/dev/null 2>&1 || missing+=(npm)
command -v pip3 >/dev/null 2>&1 || missing+=(python3-pip python3-venv)
command -v cargo >/dev/null 2>&1 || missing+=(cargo)

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq >/dev/null
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
