#!/usr/bin/env bash
# Cross-builds the compiled libraries velk.exe links statically, yaml-cpp,
# libarchive and libcurl, from Debian's own source packages with the MinGW-w64 toolchain.
# Each is built once per source version (and build recipe) into a cache folder
# outside the checkout, so a fresh clone reuses it. Prints the install folder
# of each library, one a line; progress goes to standard error.
#
# VELK_MINGW_CACHE overrides the cache folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${VELK_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velk-mingw}
toolchain="$root/cmake/mingw-w64.cmake"
mkdir -p "$cache"

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# `apt-get source` needs deb-src entries. They mirror the machine's own deb
# entries for the release and its security suite (the installed libarchive
# comes from the latter), so no other host is named here.
ensure_source_entries() {
  local list=/etc/apt/sources.list.d/velk-deb-src.sources wanted
  wanted=$(python3 - <<'PY'
import glob, re
release = dict(l.rstrip().split("=", 1) for l in open("/etc/os-release") if "=" in l)
code = release.get("VERSION_CODENAME", "").strip('"')
suites = {code, code + "-security"}
seen, out = set(), []
def add(uris, found, components, signed):
    for uri in uris:
        for suite in found:
            if suite in suites and (uri, suite) not in seen:
                seen.add((uri, suite))
                out.append((uri, suite, components, signed))
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    if path.endswith("velk-deb-src.sources"):
        continue
    for stanza in re.split(r"\n\s*\n", open(path).read()):
        fields = {}
        for line in stanza.splitlines():
            if line.startswith("#") or ":" not in line or line[0].isspace():
                continue
            key, value = line.split(":", 1)
            fields[key.strip().lower()] = value.strip()
        if "deb" not in fields.get("types", "").split() or fields.get("enabled", "yes") == "no":
            continue
        add(fields.get("uris", "").split(), fields.get("suites", "").split(),
            fields.get("components", "main"), fields.get("signed-by", ""))
for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    try:
        lines = open(path).read().splitlines()
    except OSError:
        continue
    for line in lines:
        words = re.sub(r"\[[^]]*\]", "", line.split("#", 1)[0]).split()
        if len(words) >= 3 and words[0] == "deb":
            add([words[1]], [words[2]], " ".join(words[3:]) or "main", "")
for uri, suite, components, signed in out:
    print("Types: deb-src")
    print("URIs: " + uri)
    print("Suites: " + suite)
    print("Components: " + components)
    if signed:
        print("Signed-By: " + signed)
    print()
PY
)
  [ -n "$wanted" ] || { echo "windows libs: no Debian deb entries to mirror as deb-src" >&2; exit 1; }
  if [ "$(cat "$list" 2>/dev/null)" != "$wanted" ]; then
    printf '%s\n' "$wanted" | $SUDO tee "$list" >/dev/null
    $SUDO apt-get update -qq >/dev/null
  elif ! apt-get source --print-uris -qq libarchive 2>/dev/null | grep -q '\.dsc'; then
    $SUDO apt-get update -qq >/dev/null
  fi
}

# The source version `apt-get source` would fetch, from the name of its .dsc.
offered_version() {
  apt-get source --print-uris -qq "$1" 2>/dev/null |
    awk -v pkg="$1" '$2 ~ /\.dsc$/ { v = $2; sub("^" pkg "_", "", v); sub(/\.dsc$/, "", v); print v; exit }'
}

# Settings of a Wine run used as the cross-compiling emulator: its own prefix
# and home inside the scratch folder, nothing written to the user's desktop.
wine_scratch_env() {
  export WINEPREFIX="$1/wineprefix" HOME="$1/home" XDG_CONFIG_HOME="$1/home/.config" \
    XDG_DATA_HOME="$1/home/.local/share" XDG_CACHE_HOME="$1/home/.cache" \
    WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}

cross_cmake() {
  cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >/dev/null
}

build_yaml_cpp() {  # source folder, install folder
  cross_cmake -S "$1" -B "$1/_build" -DCMAKE_INSTALL_PREFIX="$2" -DYAML_BUILD_SHARED_LIBS=OFF \
    -DYAML_CPP_BUILD_TESTS=OFF -DYAML_CPP_BUILD_TOOLS=OFF -DYAML_CPP_BUILD_CONTRIB=OFF
  cmake --build "$1/_build" -j"$(nproc)" --target install >/dev/null
}

# tar and gzip are all velk asks of libarchive: zlib alone, no crypto, no
# other compressors, no ACLs. Only the static library is built; its configure
# runs test programs, hence Wine as the emulator (CMake crashes without one).
build_libarchive() {  # source folder, install folder
  (
    wine_scratch_env "$1/_wine"
    cross_cmake -S "$1" -B "$1/_build" -DCMAKE_CROSSCOMPILING_EMULATOR=wine -DZLIB_USE_STATIC_LIBS=ON \
      -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_CNG=OFF -DENABLE_LZMA=OFF \
      -DENABLE_BZip2=OFF -DENABLE_LZ4=OFF -DENABLE_ZSTD=OFF -DENABLE_LIBB2=OFF -DENABLE_LZO=OFF \
      -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF \
      -DENABLE_ICONV=OFF -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF \
      -DENABLE_CAT=OFF -DENABLE_TEST=OFF -DENABLE_WERROR=OFF -DENABLE_INSTALL=OFF
    cmake --build "$1/_build" -j"$(nproc)" --target archive_static >/dev/null
    wineserver -k 2>/dev/null || true
  )
  mkdir -p "$2/include" "$2/lib"
  cp "$1/libarchive/archive.h" "$1/libarchive/archive_entry.h" "$2/include/"
  cp "$1/_build/libarchive/libarchive_static.a" "$2/lib/libarchive.a"
}

# Plain HTTP(S) requests are all velk asks of libcurl: TLS through the
# system's Schannel (peers checked against the Windows certificate store), no
# OpenSSL, no compression, no IDN, HTTP/1.1 only, no other protocols.
build_curl() {  # source folder, install folder
  cross_cmake -S "$1" -B "$1/_build" -DCMAKE_INSTALL_PREFIX="$2" -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBPSL=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF
  cmake --build "$1/_build" -j"$(nproc)" --target install >/dev/null
}

# Builds one library unless the cache holds it; prints its install folder.
# A lock keeps two builds on this machine from racing for the same entry.
provide() {  # source package, build function
  local package=$1 recipe=$2 version stamp entry
  version=$(offered_version "$package")
  [ -n "$version" ] || { echo "windows libs: apt offers no source of $package" >&2; exit 1; }
  # The recipe and the toolchain are part of the key, so a changed build is rebuilt.
  stamp=$({ declare -f "$recipe" cross_cmake; cat "$toolchain"; } | sha256sum | cut -c1-8)
  entry="$cache/$package-$version-$stamp"
  exec {lock}>"$cache/.$package.lock"
  flock "$lock"
  if [ ! -d "$entry" ]; then
    echo "windows libs: building $package $version (once; cached in $cache)" >&2
    local scratch
    scratch=$(mktemp -d "$cache/.build-$package-XXXXXX")
    (
      cd "$scratch"
      apt-get source -qq --only-source "$package=$version" >/dev/null 2>&1
      src=$(find . -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n1)
      "$recipe" "$scratch/$src" "$scratch/install"
    ) || { rm -rf "$scratch"; echo "windows libs: building $package failed" >&2; exit 1; }
    mv "$scratch/install" "$entry"
    rm -rf "$scratch"
  fi
  exec {lock}>&-
  echo "$entry"
}

ensure_source_entries
# The builds are independent: run them side by side.
yaml=$(mktemp)
curl=$(mktemp)
trap 'rm -f "$yaml" "$curl"' EXIT
provide yaml-cpp build_yaml_cpp > "$yaml" &
yaml_job=$!
provide curl build_curl > "$curl" &
curl_job=$!
provide libarchive build_libarchive
wait "$yaml_job"
wait "$curl_job"
cat "$yaml" "$curl"
