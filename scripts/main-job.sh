#!/usr/bin/env bash
# Command 1 of the README: set up what is missing, build, install the suite
# into the project's Wine prefix and run the end-to-end scenario, one step
# after another (scripts/main-job.d/NN-*.sh, in name order).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/env.sh"

"$here/setup.sh"
# The same warning setting as the test command, so running one after the
# other reuses the build instead of configuring it anew.
export KOV_WERROR="${KOV_WERROR:-ON}"
# Builds quietly; a failed build shows the compiler's output.
build_quietly() {
  local out
  out="$(mktemp)"
  if ! "$here/build.sh" "$@" >"$out" 2>&1; then
    grep -vE '^\[[0-9]+/[0-9]+\] ' "$out" >&2 || true
    rm -f "$out"
    echo "main job: the build of $1 failed" >&2
    return 1
  fi
  rm -f "$out"
}
echo "== building the suite (x86_64, to run under Wine here; i686 is the shipped build)"
build_quietly x86_64
build_quietly i686

build_root="${KOV_BUILD_ROOT:-$KOV_ROOT/build}"
export KOV_BIN="$build_root/x86_64/bin"
# Where the suite is installed inside the prefix, in both spellings.
export KOV_INSTALL_WIN='C:\Program Files\Ostrel\Kov'
export KOV_DATA_WIN='C:\ProgramData\Ostrel\Kov'
export KOV_INSTALL_DIR="$WINEPREFIX/drive_c/Program Files/Ostrel/Kov"
export KOV_DATA_DIR="$WINEPREFIX/drive_c/ProgramData/Ostrel/Kov"
export KOV_SCRIPTS="$here"

# Runs an installed program of the suite: run_suite Program.exe [args...]
run_suite() { local exe="$1"; shift; "$here/wine-run.sh" "$KOV_INSTALL_DIR/$exe" "$@"; }
export -f run_suite 2>/dev/null || true

"$KOV_WINESERVER" -k 2>/dev/null || true
"$KOV_WINESERVER" -p
trap '"$KOV_WINESERVER" -k 2>/dev/null || true' EXIT

for step in "$here"/main-job.d/[0-9]*.sh; do
  echo
  echo "== $(sed -n 's/^# Step: //p' "$step" | head -n 1)"
  # shellcheck disable=SC1090
  source "$step"
done
echo
echo "== the suite ran end to end"
