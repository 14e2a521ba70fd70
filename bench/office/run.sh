#!/usr/bin/env bash
# The cost of the Office plug-in's per-call set-up: bench/office/run.sh [rounds]
# Starts a project-local clamd with the suite's signatures and runs
# office_bench.exe against it (build it first:
#   bash scripts/build.sh x86_64 office_bench).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/env.sh"
bin="${KOV_BUILD_ROOT:-$root/build}/x86_64/bin"
[[ -f "$bin/office_bench.exe" ]] || { echo "run.sh: build office_bench.exe first" >&2; exit 1; }
state="$(mktemp -d)"
trap 'bash "$root/scripts/clamd.sh" stop "$state" || true; rm -rf "$state"' EXIT
port="$(bash "$root/scripts/clamd.sh" start "$state" "$root/suite/signatures")"
"$root/scripts/wine-run.sh" "$bin/office_bench.exe" "$port" "${1:-20}"
