#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine lacks to build and run the suite:
# Debian packages, the SQLite amalgamation and GoogleTest built for mingw (both
# targets), a generated zh_CN locale and the project's Wine prefix.
# For the i686 lane: the i386 architecture, 32-bit Wine, qemu's i386
# emulation (registered, left switched off) and the lane's own prefix.
# Idempotent: a second run finds everything present and returns in seconds.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=env.sh
source "$here/env.sh"

log() { printf '[setup] %s\n' "$*"; }

packages=(
  cmake ninja-build make gcc libc6-dev tcl dpkg-dev python3 ccache
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools binutils-mingw-w64
  libz-mingw-w64-dev googletest
  wine64 xvfb imagemagick fonts-wqy-microhei fonts-wine locales
  clamav-daemon clamav clamdscan clamav-testfiles nsis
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

# The i686 lane runs the shipped 32-bit build under 32-bit Wine; where the
# kernel runs no 32-bit code, qemu's user-mode emulation runs it.
lane_packages=(qemu-user-static wine32:i386)
install_lane_packages() {
  local missing=() p
  for p in "${lane_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    log "adding the i386 architecture"
    dpkg --add-architecture i386
  fi
  log "installing Debian packages: ${missing[*]}"
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Registers qemu for i386 programs when the kernel cannot run them (switched
# off until the lane runs), then makes the lane's prefix.
# A machine that can run no 32-bit code at all gets no lane prefix; the lane
# then says it did not run.
prepare_lane() {
  if "$here/i386-emulation.sh" needed && ! "$here/i386-emulation.sh" register; then
    log "the i686 lane cannot run on this machine: no 32-bit code runs here"
    return 0
  fi
  "$here/lane.sh" prepare
}

# Runs a command quietly; when it fails, shows what it printed and fails.
run_shown_on_failure() {
  local out
  out="$(mktemp)"
  if ! "$@" >"$out" 2>&1; then
    cat "$out" >&2
    rm -f "$out"
    echo "setup: failed: $*" >&2
    return 1
  fi
  rm -f "$out"
}

# A deb-src entry for every deb entry of the machine's own apt sources (same
# mirrors, suites, components and keyrings), unless one exists already.
add_deb_src_sources() {
  if grep -rqsE '^Types:.*deb-src' /etc/apt/sources.list.d/ || grep -qsE '^deb-src' /etc/apt/sources.list ||
     grep -rqsE '^deb-src' /etc/apt/sources.list.d/; then
    return 0
  fi
  local deb822=/etc/apt/sources.list.d/kov-deb-src.sources one_line=/etc/apt/sources.list.d/kov-deb-src.list
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$f" && "$f" != "$deb822" ]] || continue
    # Each stanza whose types name "deb", with the type changed to deb-src.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/ {
           sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$f"
  done >"$deb822.tmp"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$f" && "$f" != "$one_line" ]] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f"
  done >"$one_line.tmp"
  if [[ -s "$deb822.tmp" ]]; then mv "$deb822.tmp" "$deb822"; else rm -f "$deb822.tmp"; fi
  if [[ -s "$one_line.tmp" ]]; then mv "$one_line.tmp" "$one_line"; else rm -f "$one_line.tmp"; fi
  if [[ ! -f "$deb822" && ! -f "$one_line" ]]; then
    echo "setup: no deb entry in the apt sources to derive a deb-src entry from" >&2
    return 1
  fi
  log "added deb-src entries derived from the machine's apt sources"
  run_shown_on_failure apt-get update
}

# Debian ships no SQLite for mingw: build the amalgamation from the source
# package (with Debian's patches applied), then a static library per target.
# The stamp holds the build flags: other flags mean a new build. A failure
# anywhere leaves no stamp, so nothing counts as built.
sqlite_cflags="-O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION"
build_sqlite() {
  local stamp="$KOV_DEPS/sqlite/.built"
  [[ -f "$stamp" && "$(cat "$stamp")" == "$sqlite_cflags" ]] && return 0
  log "building SQLite for mingw from Debian's sqlite3 source package"
  rm -rf "$KOV_DEPS/sqlite" && mkdir -p "$KOV_DEPS/sqlite/src"
  add_deb_src_sources
  (cd "$KOV_DEPS/sqlite/src" && run_shown_on_failure apt-get source --download-only sqlite3)
  (cd "$KOV_DEPS/sqlite/src" && run_shown_on_failure dpkg-source -x sqlite3_*.dsc tree)
  local top="$KOV_DEPS/sqlite/src/tree" amal="$KOV_DEPS/sqlite/amalgamation"
  mkdir -p "$amal"
  (cd "$amal" &&
     make -s -f "$top/Makefile.linux-gcc" TOP="$top" BCC="gcc -O2" TCC="gcc -O2" OPTS= TCLSH_CMD=tclsh sqlite3.c >/dev/null)
  local triple pids=() failed=0
  for triple in i686-w64-mingw32 x86_64-w64-mingw32; do
    local out="$KOV_DEPS/sqlite/$triple"
    mkdir -p "$out/include" "$out/lib"
    cp "$amal/sqlite3.h" "$out/include/"
    # shellcheck disable=SC2086
    "$triple-gcc-posix" $sqlite_cflags -c "$amal/sqlite3.c" -o "$out/sqlite3.o" &
    pids+=($!)
  done
  local pid
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  if ((failed)); then
    echo "setup: compiling SQLite with mingw failed" >&2
    return 1
  fi
  for triple in i686-w64-mingw32 x86_64-w64-mingw32; do
    local out="$KOV_DEPS/sqlite/$triple"
    "$triple-ar" rcs "$out/lib/libsqlite3.a" "$out/sqlite3.o"
    rm -f "$out/sqlite3.o"
  done
  rm -rf "$KOV_DEPS/sqlite/src"
  printf '%s' "$sqlite_cflags" >"$stamp"
}

# GoogleTest built once per target from Debian's sources, installed into the
# cache. The stamp holds the configure flags: other flags mean a new build.
build_gtest() {
  local triple
  for triple in x86_64-w64-mingw32 i686-w64-mingw32; do
    local prefix="$KOV_DEPS/gtest/$triple"
    local flags=(-DCMAKE_TOOLCHAIN_FILE="$KOV_ROOT/cmake/$triple.cmake" -DCMAKE_BUILD_TYPE=Release
                 -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=ON -DINSTALL_GTEST=ON)
    # The stamp names the toolchain by its contents, not by the checkout's path,
    # so clones in other folders share the build.
    local stamp="${flags[*]/$KOV_ROOT\/cmake\/$triple.cmake/$triple.cmake:$(md5sum <"$KOV_ROOT/cmake/$triple.cmake" | cut -c1-32)}"
    [[ -f "$prefix/.built" && "$(cat "$prefix/.built")" == "$stamp" ]] && continue
    log "building GoogleTest for $triple"
    rm -rf "$prefix" "$KOV_DEPS/gtest/build-$triple"
    run_shown_on_failure cmake -S /usr/src/googletest -B "$KOV_DEPS/gtest/build-$triple" -G Ninja "${flags[@]}" \
      -DCMAKE_INSTALL_PREFIX="$prefix"
    run_shown_on_failure cmake --build "$KOV_DEPS/gtest/build-$triple" --target install
    rm -rf "$KOV_DEPS/gtest/build-$triple"
    printf '%s' "$stamp" >"$prefix/.built"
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
install_lane_packages
build_sqlite
build_gtest
build_locale
"$here/wine-prefix.sh"
prepare_lane
log "ready (cache: $KOV_DEPS, Wine prefix: $WINEPREFIX)"
