#!/usr/bin/env bash
# Throughput of the scan middle layer against clamd's own client and against a
# bare read of the same files:
#   bench/scan/run.sh [megabytes] [files]      (default 300 MB in 3000 files)
# Starts a project-local clamd (scripts/clamd.sh) with the suite's signatures,
# makes a folder of mixed files (random and text files of varied sizes, a few
# EICAR test files assembled here) in a scratch folder, then runs
#   scan_bench.exe: a bare read of every file, then ScanTargets over the folder;
#   clamdscan --stream over the same folder (each file sent over INSTREAM);
#   clamdscan --multiscan --fdpass (clamd opens the files itself, in parallel:
#   the physical limit);
# and prints the times and both ratios. It fails when the three did not find
# the same viruses. Build scan_bench first:
#   bash scripts/build.sh x86_64 scan_bench
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/env.sh"
megabytes="${1:-300}"
count="${2:-3000}"
bin="${KOV_BUILD_ROOT:-$root/build}/x86_64/bin"
[[ -f "$bin/scan_bench.exe" ]] || { echo "run.sh: build scan_bench.exe first" >&2; exit 1; }
command -v clamdscan >/dev/null || { echo "run.sh: clamdscan is not installed (package clamav)" >&2; exit 1; }

scratch="$(mktemp -d)"
state="$scratch/clamd"
cleanup() {
  bash "$root/scripts/clamd.sh" stop "$state" || true
  rm -rf "$scratch"
}
trap cleanup EXIT
port="$(KOV_CLAMD_STREAM_MAX=64M bash "$root/scripts/clamd.sh" start "$state" "$root/suite/signatures")"

files="$scratch/files"
python3 - "$files" "$megabytes" "$count" <<'PY'
import os, random, sys
folder, megabytes, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
random.seed(7)
eicar = b"X5O!P%@AP[4\\PZX54(P^)7CC)7}$" + b"EICAR-STANDARD-" + b"ANTIVIRUS-TEST-FILE!$H+H*"
# Sizes: mostly small, some large, scaled to the total.
weights = [random.paretovariate(1.2) for _ in range(count)]
scale = megabytes * 1024 * 1024 / sum(weights)
words = b"the quick brown fox jumps over the lazy dog and scans a file "
for i, weight in enumerate(weights):
    sub = os.path.join(folder, f"d{i % 20:02d}")
    os.makedirs(sub, exist_ok=True)
    size = max(16, min(int(weight * scale), 20 * 1024 * 1024))
    if i % 1000 == 7:
        data = eicar
    elif i % 2:
        data = (words * (size // len(words) + 1))[:size]
    else:
        data = random.randbytes(size)
    with open(os.path.join(sub, f"f{i:05d}.bin"), "wb") as f:
        f.write(data)
PY
total_bytes="$(du -sb "$files" | cut -f1)"
echo "files: $(find "$files" -type f | wc -l), $((total_bytes / 1024 / 1024)) MB; clamd on port $port"
cat -- "$files"/*/* > /dev/null  # the same page cache for both runs

windows_files="Z:${files//\//\\}"
bench_out="$("$root/scripts/wine-run.sh" "$bin/scan_bench.exe" "$port" "$windows_files")"
echo "$bench_out"

# clamd's own client: one INSTREAM connection per file (the same work as
# ScanTargets), then clamd reading the files itself on several threads (the
# physical limit: no bytes cross a socket).
run_clamdscan() {  # run_clamdscan <out file> <switches...>: prints the seconds
  local out="$1"; shift
  local start end
  start="$(date +%s.%N)"
  clamdscan "$@" --no-summary --infected --config-file="$state/clamd.conf" "$files" > "$out" 2>&1 || true
  end="$(date +%s.%N)"
  python3 -c "print($end - $start)"
}
stream_s="$(run_clamdscan "$scratch/stream.out" --stream)"
multi_s="$(run_clamdscan "$scratch/multi.out" --multiscan --fdpass)"
stream_found="$(grep -c FOUND "$scratch/stream.out" || true)"
multi_found="$(grep -c FOUND "$scratch/multi.out" || true)"
python3 - "$bench_out" "$stream_s" "$multi_s" "$stream_found" "$multi_found" "$total_bytes" <<'PY'
import sys
out, stream_s, multi_s, stream_found, multi_found, total = sys.argv[1:7]
stream_s, multi_s, total = float(stream_s), float(multi_s), int(total)
lines = {l.split()[0]: l.split() for l in out.splitlines() if l.split()}
read_s, scan_s = float(lines["read"][-2]), float(lines["scan"][-2])
scan_files, scan_found = lines["scan"][1], lines["scan"][3]
mb = total / 1024 / 1024
print(f"clamdscan --stream: {stream_found} found, {stream_s:.3f} s")
print(f"clamdscan --multiscan --fdpass: {multi_found} found, {multi_s:.3f} s")
print(f"throughput MB/s: bare read {mb / read_s:.1f}, ScanTargets {mb / scan_s:.1f}, "
      f"clamdscan --stream {mb / stream_s:.1f}, --multiscan --fdpass {mb / multi_s:.1f}")
print(f"ratio ScanTargets / clamdscan --stream: {scan_s / stream_s:.2f}x")
print(f"ratio ScanTargets / clamdscan --multiscan --fdpass: {scan_s / multi_s:.2f}x")
print(f"ratio ScanTargets / bare read: {scan_s / read_s:.1f}x")
# Every side must have done the whole work: the same viruses found.
if not (scan_found == stream_found == multi_found):
    print(f"MISMATCH: ScanTargets found {scan_found} in {scan_files} files, --stream {stream_found}, "
          f"--multiscan {multi_found}")
    sys.exit(1)
PY
