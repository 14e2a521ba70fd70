#!/usr/bin/env bash
# Configures (once) and builds one target: scripts/build.sh x86_64|i686 [ninja targets...]
# Build folders: $KOV_BUILD_ROOT/<arch> (default: build/ in the work tree).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/env.sh"

arch="${1:?usage: build.sh x86_64|i686 [targets...]}"; shift
case "$arch" in x86_64|i686) ;; *) echo "build.sh: unknown target $arch" >&2; exit 2 ;; esac
build_root="${KOV_BUILD_ROOT:-$KOV_ROOT/build}"
dir="$build_root/$arch"
# Warnings are errors unless asked otherwise; the test command and the main
# job use the same setting, so neither reconfigures the other's build.
werror="${KOV_WERROR:-ON}"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [[ ! -f "$dir/build.ninja" ]] || ! grep -q "KOV_WERROR:BOOL=$werror" "$dir/CMakeCache.txt" 2>/dev/null; then
  cmake -S "$KOV_ROOT" -B "$dir" -G Ninja "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$KOV_ROOT/cmake/$arch-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOV_DEPS="$KOV_DEPS" -DKOV_WERROR="$werror" >/dev/null
fi
cmake --build "$dir" -- "$@"
