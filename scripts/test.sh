#!/usr/bin/env bash
# Command 2 of the README: set up what is missing, build both targets, run
# every test of the x86_64 build under Wine, check the i686 build's exports
# and that its binaries import nothing Windows XP SP3 lacks, then run the
# i686 lane (scripts/lane.sh): the shipped 32-bit build under 32-bit Wine.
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
log="$(mktemp)"
set +e
# A time-out per test (Wine is slow; tests that set their own keep it).
ctest --test-dir "$build_root/x86_64" --output-on-failure --no-tests=error -j1 --timeout 600 2>&1 | tee "$log"
ctest_rc=${PIPESTATUS[0]}
set -e
summary="$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1)"
rm -f "$log"

echo "== checking the i686 exports"
exports_rc=0
"$here/check-exports.sh" "$build_root/i686/bin" || exports_rc=1
echo "== checking the i686 imports against Windows XP SP3"
xp_rc=0
"$here/check-xp-imports.sh" "$build_root/i686/bin" || xp_rc=1

# The lane runs after the x86_64 tests: while qemu's i386 emulation is on,
# every new 64-bit prefix on the machine sets up slowly (lane.sh switches it
# on for the lane only).
"$KOV_WINESERVER" -k 2>/dev/null || true
lane_log="$(mktemp)"
set +e
"$here/lane.sh" 2>&1 | tee "$lane_log"
lane_rc=${PIPESTATUS[0]}
set -e
lane_summary="$(grep -E '^i686 lane: ([0-9]+ passed, [0-9]+ failed|not run)' "$lane_log" | tail -n 1)"
rm -f "$lane_log"
[[ -n "$lane_summary" ]] || lane_summary="i686 lane: 0 passed, 1 failed"

echo "== done in $((SECONDS - start)) s"
# Closing line: the ctest counts, with the export and XP import checks counted as one more test each.
passed=0 failed=0
if [[ "$summary" =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
  failed=${BASH_REMATCH[1]}
  passed=$((BASH_REMATCH[2] - failed))
fi
if [[ $exports_rc -eq 0 ]]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
if [[ $xp_rc -eq 0 ]]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
echo "tests: $passed passed, $failed failed"
echo "$lane_summary"
[[ $ctest_rc -eq 0 && $exports_rc -eq 0 && $xp_rc -eq 0 && $lane_rc -eq 0 ]]
