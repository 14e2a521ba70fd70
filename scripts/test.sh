#!/usr/bin/env bash
# Command 2 of the README: set up what is missing, build both targets, run
# every test of the x86_64 build under Wine, check the i686 build's exports.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/env.sh"
start=$SECONDS

"$here/setup.sh"
export KOV_WERROR=ON
echo "== building x86_64 (tests run under Wine)"
"$here/build.sh" x86_64
echo "== building i686 (the shipped target)"
"$here/build.sh" i686

build_root="${KOV_BUILD_ROOT:-$KOV_ROOT/build}"
echo "== running the tests under Wine"
"$KOV_WINESERVER" -k 2>/dev/null || true
"$KOV_WINESERVER" -p
trap '"$KOV_WINESERVER" -k 2>/dev/null || true' EXIT
status=0
ctest --test-dir "$build_root/x86_64" --output-on-failure --no-tests=error -j1 || status=1

echo "== checking the i686 exports"
"$here/check-exports.sh" "$build_root/i686/bin" || status=1

echo "== done in $((SECONDS - start)) s"
exit $status
