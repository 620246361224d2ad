#!/usr/bin/env bash
# Installs the Debian packages velk needs. `setup.sh build` installs what
# building velk takes; `setup.sh test` (the default) adds what the tests and
# benchmarks use. Quiet when everything is present; otherwise it names what it
# installs and shows apt's own progress. Without root or sudo it stops with
# the list to install.
set -euo pipefail
mode=${1:-test}

# Add a package to the list of the command that needs it.
build_packages=(
  build-essential cmake ninja-build pkg-config
  nlohmann-json3-dev libyaml-cpp-dev libtomlplusplus-dev libfmt-dev
  libarchive-dev zlib1g-dev libcurl4-openssl-dev libssl-dev libsecret-1-dev
)
test_packages=(
  git tar tmux openssl gnome-keyring libsecret-tools dbus
  googletest libgtest-dev libgmock-dev libcpp-httplib-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix wine wine64 xvfb xauth
  dpkg-dev libz-mingw-w64-dev python3 ccache
  clang libclang-rt-dev
)

case $mode in
  build) packages=("${build_packages[@]}") ;;
  test) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: setup.sh [build|test]" >&2; exit 2 ;;
esac

installed=$(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null |
  awk '$2 == "ii" { print $1 }' || true)
missing=()
for p in "${packages[@]}"; do
  grep -qx -- "$p" <<<"$installed" || missing+=("$p")
done
if [ "$mode" = test ]; then
  # The tests run the real npm, pip and cargo. The machine image may bring its
  # own toolchains; Debian's are only the fallback when a command is absent.
  command -v npm >/dev/null 2>&1 || missing+=(npm)
  command -v pip3 >/dev/null 2>&1 || missing+=(python3-pip python3-venv)
  command -v cargo >/dev/null 2>&1 || missing+=(cargo)
fi
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "setup: these Debian packages are missing: ${missing[*]}" >&2
  echo "setup: install them as root, then run this again:" >&2
  echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
echo "setup: installing ${missing[*]}"
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
