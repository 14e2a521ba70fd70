# Common environment of the project's scripts. Source it; it changes nothing on disk.
KOV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Caches and the Wine prefix live outside the git tree.
KOV_CACHE="${KOV_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kovsuite}"
KOV_DEPS="$KOV_CACHE/deps"
KOV_LOCALES="$KOV_CACHE/locales"
export WINEPREFIX="${KOV_WINEPREFIX:-$KOV_CACHE/wineprefix}"
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG="${WINEDEBUG:--all,err+module}"
export WINEARCH=win64
export LANG=C.UTF-8
KOV_WINE=/usr/lib/wine/wine64
KOV_WINESERVER=/usr/lib/wine/wineserver
export KOV_ROOT KOV_CACHE KOV_DEPS KOV_LOCALES KOV_WINE KOV_WINESERVER
# One compiler cache for every checkout of the project: paths below the work
# tree are hashed relative to it, so a second clone compiles from the cache.
export CCACHE_DIR="${CCACHE_DIR:-$KOV_CACHE/ccache}"
export CCACHE_BASEDIR="$KOV_ROOT"
export CCACHE_NOHASHDIR=1
