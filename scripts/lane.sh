#!/usr/bin/env bash
# The i686 lane: runs the shipped 32-bit build under 32-bit Wine, in a prefix
# of its own, and prints "i686 lane: N passed, M failed".
#   lane.sh            run the lane (after scripts/build.sh i686)
#   lane.sh prepare    only make the lane's prefix (scripts/setup.sh calls it)
# The lane program (build/i686/bin/i686_lane.exe) runs twice at once: as the
# lane, and as its hub peer, the second 32-bit process of the hub section
# (started here: a 32-bit program that starts a child was killed under the
# emulation). When the kernel cannot run 32-bit code, qemu's i386 emulation
# is switched on for the lane only and off again afterwards, whatever happens.
# Every 32-bit process start takes about a minute under emulation; waits for
# the other process are bounded by KOV_LANE_WAIT_S (default 600 s), the
# start of the tests by KOV_LANE_START_LIMIT_S (default 300 s), the whole run
# by KOV_LANE_TIMEOUT_S (default 1200 s).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/env.sh"
export KOV_WINEPREFIX="${KOV_LANE_PREFIX:-$KOV_CACHE/wp-lane-i686}"
source "$here/env.sh"
wine32=/usr/lib/wine/wine
build_root="${KOV_BUILD_ROOT:-$KOV_ROOT/build}"
bin="$build_root/i686/bin"
start=$SECONDS

emulated=0
finish() {
  "$KOV_WINESERVER" -k 2>/dev/null || true
  if ((emulated)); then "$here/i386-emulation.sh" off; fi
}
trap finish EXIT

# A machine whose kernel runs no 32-bit code and that cannot register the
# emulation (binfmt_misc missing or read-only) cannot run the lane at all: it
# says so and does not count as a failure.
emulation_on() {
  if "$here/i386-emulation.sh" needed; then
    if ! "$here/i386-emulation.sh" register; then
      echo "i686 lane: not run (this machine runs no 32-bit code and cannot register qemu's i386 emulation)"
      exit 0
    fi
    "$here/i386-emulation.sh" on
    emulated=1
  fi
}

# Bump when the lane's settings below change, so the prefix is set up again.
lane_config_version=1
lane_mark="$WINEPREFIX/.kov-lane-ready"
prepare_prefix() {
  [[ -f "$lane_mark" && "$(cat "$lane_mark")" == "$lane_config_version" ]] && return 0
  [[ -x "$wine32" ]] || { echo "lane: 32-bit Wine ($wine32) is missing: run scripts/setup.sh" >&2; return 1; }
  echo "[setup] creating the i686 lane's Wine prefix $WINEPREFIX (with its 32-bit half; minutes under emulation)"
  ((emulated)) || emulation_on
  "$here/wine-prefix.sh"
  # A 32-bit service program starts in about a minute under emulation: the
  # service manager waits up to ten for it (its default is far shorter).
  "$KOV_WINE" reg add 'HKLM\System\CurrentControlSet\Control' /v ServicesPipeTimeout /t REG_DWORD \
    /d 600000 /f >/dev/null 2>&1 </dev/null
  "$KOV_WINESERVER" -w
  echo "$lane_config_version" >"$lane_mark"
}

if [[ "${1:-}" == prepare ]]; then
  prepare_prefix
  exit 0
fi

[[ -f "$bin/i686_lane.exe" ]] || { echo "lane: $bin/i686_lane.exe is missing: build i686 first" >&2; exit 1; }
emulation_on
prepare_prefix

logs="$(mktemp -d)"
trap 'finish; rm -rf "$logs"' EXIT
"$KOV_WINESERVER" -k 2>/dev/null || true
"$KOV_WINESERVER" -p </dev/null >/dev/null 2>&1
limit="${KOV_LANE_TIMEOUT_S:-1200}"

# Runs one lane process with its output in a file; echoes the exit code.
run_lane_process() {
  local log="$1"; shift
  timeout --kill-after=10 "$limit" "$wine32" "$bin/i686_lane.exe" "$@" </dev/null >"$log" 2>&1 && echo 0 || echo $?
}

: >"$logs/lane.log"
: >"$logs/peer.log"
# Left out under qemu's emulation (KOV_LANE_EMULATION_SKIP changes the list):
# - the hub's tests: a 32-bit process whose hub client starts the hub's
#   receiving thread crashed qemu itself ("uncaught target signal 11"); the
#   trusted-software library's automatic protection announces its rules on
#   the hub, and crashed qemu the same way;
# - the item reader's write through the configuration manager: it crashed
#   qemu the same way in about one run of three (always in that test, never
#   in the 64-bit tests of the same path; not yet understood);
# - KovGuard with the real monitor service: the 32-bit service never came up
#   (Wine printed "wine client error: partial wakeup read" and the lane
#   waited in the service start). KovGuard's exports and operations are
#   still called from 32-bit code by the interface slot tests.
# Without emulation (a kernel that runs 32-bit code) they all run.
skipped=""
if ((emulated)); then
  skipped="${KOV_LANE_EMULATION_SKIP-InterfaceSlots.HubCommunicationObject:LaneHub.*:LaneGuard.*:LaneTrust.UpdateProtectsWhatItFound:LaneConfigurationTest.ItemReaderWritesThroughTheManager}"
fi
echo "== i686 lane: $bin/i686_lane.exe (32-bit Wine$( ((emulated)) && echo ', qemu i386 emulation'))"
processes=(lane)
peer=""
if [[ ":$skipped:" != *":LaneHub.*:"* ]]; then
  processes+=(peer)
  run_lane_process "$logs/peer.log" --gtest_also_run_disabled_tests --gtest_filter='LaneHubPeer.*' \
    >"$logs/peer.rc" &
  peer=$!
fi
[[ -z "$skipped" ]] || echo "left out under emulation: $skipped"
# A lane process whose tests have not begun after KOV_LANE_START_LIMIT_S
# (default 300 s) is stuck in Wine's start-up: it is stopped, with the
# prefix's Wine processes.
start_limit="${KOV_LANE_START_LIMIT_S:-300}"
stop_unstarted_lane() {
  local runner="$1" waited=0
  while kill -0 "$runner" 2>/dev/null; do
    grep -q '^\[==========\] Running' "$logs/lane.log" && return 0
    if ((waited >= start_limit)); then
      echo "lane: no test began within $start_limit s; stopping the lane process" >>"$logs/lane.log"
      pkill -TERM -P "$runner" 2>/dev/null || true  # the timeout, which stops Wine's process
      "$KOV_WINESERVER" -k 2>/dev/null || true
      return 0
    fi
    sleep 5
    waited=$((waited + 5))
  done
}
run_lane() {
  run_lane_process "$logs/lane.log" --gtest_filter="-LaneHubPeer.*${skipped:+:$skipped}" >"$logs/lane.rc" &
  lane=$!
  stop_unstarted_lane "$lane" &
  local watcher=$!
  tail --pid="$lane" -s 0.2 -n +1 -f "$logs/lane.log" 2>/dev/null || true
  wait "$lane" || true
  kill "$watcher" 2>/dev/null || true
  wait "$watcher" 2>/dev/null || true
}
run_lane
# Under the emulation, Wine's own start-up of a 32-bit process now and then
# dies or hangs before the program's first line ("uncaught target signal",
# or a wineserver lost with "stack smashing detected"): a process that never
# began its tests is started once more, with a fresh wineserver.
if ((emulated)) && ! grep -q '^\[==========\] Running' "$logs/lane.log"; then
  echo "lane: the lane process ended before its tests began (Wine's start-up under emulation); starting it again"
  "$KOV_WINESERVER" -k 2>/dev/null || true
  "$KOV_WINESERVER" -p </dev/null >/dev/null 2>&1 || true
  run_lane
fi
if [[ -n "$peer" ]]; then
  wait "$peer" || true
  echo "-- the hub peer's output:"
  sed 's/^/  peer: /' "$logs/peer.log"
fi

# Counts of one process: its passed and failed tests; a process that ended
# without GoogleTest's summary (crashed, killed, timed out) counts one more
# failure.
passed=0 failed=0
for name in "${processes[@]}"; do
  log="$logs/$name.log" rc="$(cat "$logs/$name.rc")"
  p="$(grep -c '^\[       OK \] ' "$log" || true)"
  f="$(grep -cE '^\[  FAILED  \] .* \([0-9]+ ms\)' "$log" || true)"
  # A crash reported after the tests began is a failure; one reported before
  # (Wine's start-up under the emulation) is not the program's, as long as
  # the tests then ran to their summary.
  if sed -n '/^\[==========\] Running/,$p' "$log" | grep -q '^wine: Unhandled' ||
    ! grep -q '^\[==========\] .* ran\.' "$log"; then
    echo "lane: the $name process ended without a result (exit code $rc)" >&2
    f=$((f + 1))
  elif [[ "$rc" != 0 && "$f" == 0 ]]; then
    echo "lane: the $name process failed (exit code $rc)" >&2
    f=1
  fi
  passed=$((passed + p))
  failed=$((failed + f))
done
echo "== i686 lane done in $((SECONDS - start)) s"
echo "i686 lane: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
