#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine lacks to build and run the suite:
# Debian packages, the SQLite amalgamation and GoogleTest built for mingw (both
# targets), a generated zh_CN locale and the project's Wine prefix.
# Idempotent: a second run finds everything present and returns in seconds.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=env.sh
source "$here/env.sh"

log() { printf '[setup] %s\n' "$*"; }

packages=(
  cmake ninja-build make tcl dpkg-dev python3
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools binutils-mingw-w64
  libz-mingw-w64-dev googletest
  wine64 xvfb imagemagick fonts-wqy-microhei fonts-wine locales
  clamav-daemon clamav
)

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if ((${#missing[@]})); then
    log "installing Debian packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# Debian ships no SQLite for mingw: build the amalgamation from the source
# package (with Debian's patches applied), then a static library per target.
build_sqlite() {
  local done_mark="$KOV_DEPS/sqlite/.built"
  [[ -f "$done_mark" ]] && return 0
  log "building SQLite for mingw from Debian's sqlite3 source package"
  rm -rf "$KOV_DEPS/sqlite" && mkdir -p "$KOV_DEPS/sqlite/src"
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    cat > /etc/apt/sources.list.d/kov-deb-src.sources <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    apt-get update -qq
  fi
  (cd "$KOV_DEPS/sqlite/src" && apt-get source --download-only -qq sqlite3 >/dev/null 2>&1 &&
     dpkg-source -x sqlite3_*.dsc tree >/dev/null 2>&1)
  local top="$KOV_DEPS/sqlite/src/tree"
  mkdir -p "$KOV_DEPS/sqlite/amalgamation"
  (cd "$KOV_DEPS/sqlite/amalgamation" &&
     make -s -f "$top/Makefile.linux-gcc" TOP="$top" BCC="gcc -O2" TCC="gcc -O2" OPTS= TCLSH_CMD=tclsh sqlite3.c >/dev/null)
  local amal="$KOV_DEPS/sqlite/amalgamation"
  for triple in i686-w64-mingw32 x86_64-w64-mingw32; do
    local out="$KOV_DEPS/sqlite/$triple"
    mkdir -p "$out/include" "$out/lib"
    cp "$amal/sqlite3.h" "$out/include/"
    "$triple-gcc-posix" -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -c "$amal/sqlite3.c" -o "$out/sqlite3.o" &
  done
  wait
  for triple in i686-w64-mingw32 x86_64-w64-mingw32; do
    local out="$KOV_DEPS/sqlite/$triple"
    "$triple-ar" rcs "$out/lib/libsqlite3.a" "$out/sqlite3.o" && rm -f "$out/sqlite3.o"
  done
  rm -rf "$KOV_DEPS/sqlite/src"
  touch "$done_mark"
}

# GoogleTest built once per target from Debian's sources, installed into the cache.
build_gtest() {
  local triple
  for triple in x86_64-w64-mingw32 i686-w64-mingw32; do
    local prefix="$KOV_DEPS/gtest/$triple"
    [[ -f "$prefix/.built" ]] && continue
    log "building GoogleTest for $triple"
    rm -rf "$prefix" "$KOV_DEPS/gtest/build-$triple"
    cmake -S /usr/src/googletest -B "$KOV_DEPS/gtest/build-$triple" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$KOV_ROOT/cmake/$triple.cmake" -DCMAKE_BUILD_TYPE=Release \
      -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=ON -DINSTALL_GTEST=ON \
      -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
    cmake --build "$KOV_DEPS/gtest/build-$triple" --target install >/dev/null
    rm -rf "$KOV_DEPS/gtest/build-$triple"
    touch "$prefix/.built"
  done
}

# A zh_CN.UTF-8 locale kept in the cache, so one test process can run under
# code page 936 (LOCPATH=$KOV_LOCALES LANG=zh_CN.UTF-8).
build_locale() {
  [[ -d "$KOV_LOCALES/zh_CN.UTF-8" ]] && return 0
  log "generating the zh_CN.UTF-8 locale"
  mkdir -p "$KOV_LOCALES"
  localedef -i zh_CN -f UTF-8 "$KOV_LOCALES/zh_CN.UTF-8" >/dev/null 2>&1 || true
  [[ -d "$KOV_LOCALES/zh_CN.UTF-8" ]] || { echo "setup: localedef failed" >&2; return 1; }
}

install_packages
build_sqlite
build_gtest
build_locale
"$here/wine-prefix.sh"
log "ready (cache: $KOV_DEPS, Wine prefix: $WINEPREFIX)"
