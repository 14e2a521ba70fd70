#!/usr/bin/env bash
# What NoteSift.dll's ScanNote costs on top of the engine, for a mail with 20
# attachments of 100 KB, against clamd's own command-line client:
#   bench/notes/run.sh
# Starts a project-local clamd (scripts/clamd.sh) with the suite's signatures,
# runs notes_bench.exe (it writes the 20 clean and the 20 cleanable files into
# a scratch folder, then times ScanNote, the scan middle layer alone and the
# Notes library stand-in's extraction and re-attaching), then clamdscan
# --stream over the same files, and prints the times and the ratios. Build
# first: bash scripts/build.sh x86_64 notes_bench
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/env.sh"
bin="${KOV_BUILD_ROOT:-$root/build}/x86_64/bin"
[[ -f "$bin/notes_bench.exe" ]] || { echo "run.sh: build notes_bench.exe first" >&2; exit 1; }
command -v clamdscan >/dev/null || { echo "run.sh: clamdscan is not installed (package clamav)" >&2; exit 1; }

scratch="$(mktemp -d)"
state="$scratch/clamd"
cleanup() {
  bash "$root/scripts/clamd.sh" stop "$state" || true
  rm -rf "$scratch"
}
trap cleanup EXIT
port="$(bash "$root/scripts/clamd.sh" start "$state" "$root/suite/signatures")"
files="$scratch/files"
mkdir -p "$files"
bench_out="$("$root/scripts/wine-run.sh" "$bin/notes_bench.exe" "$port" "Z:${files//\//\\}")"
echo "$bench_out"

clamd_times=""
for set in clean cleanable; do
  start="$(date +%s.%N)"
  clamdscan --stream --no-summary --config-file="$state/clamd.conf" "$files/$set" > "$scratch/$set.out" || true
  end="$(date +%s.%N)"
  clamd_times+="$set $start $end $(grep -c FOUND "$scratch/$set.out" || true) "
done
python3 - "$bench_out" $clamd_times <<'PY'
import sys
out, rest = sys.argv[1], sys.argv[2:]
clamd = {rest[i]: (float(rest[i + 2]) - float(rest[i + 1]), rest[i + 3]) for i in range(0, len(rest), 4)}
empty = hub = 0.0
for line in out.splitlines():
    w = line.split()
    if w and w[0] == "empty":
        empty, hub, common, reader = float(w[2]), float(w[7]), float(w[10]), float(w[13])
        print(f"a mail without attachments: ScanNote {empty:.3f} s, of which joining and leaving the hub {hub:.3f} s, "
              f"the common library {common:.3f} s, the reader of item 33 {reader:.3f} s")
    if len(w) < 29:
        continue
    name, note, targets = w[0], float(w[6]), float(w[11])
    start, session, extract, reattach = float(w[18]), float(w[21]), float(w[24]), float(w[27])
    clamd_s, found = clamd[name]
    print(f"{name}: clamdscan --stream {clamd_s:.3f} s ({found} found); "
          f"ScanNote / clamdscan {note / clamd_s:.2f}x, ScanNote / ScanTargets {note / targets:.2f}x; "
          f"ScanNote beyond ScanTargets {note - targets:.3f} s: engine start and finish {start:.3f} s, "
          f"opening and closing the engine's modules {session:.3f} s, "
          f"stand-in extract {extract:.3f} s, "
          + (f"re-attach and save {reattach:.3f} s; " if int(w[9]) > 0 else "nothing re-attached; ")
          + f"per attachment beyond the engine and the fixed cost of a mail "
          f"{(note - empty - targets) / 20 * 1000:.1f} ms")
PY
