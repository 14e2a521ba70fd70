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
# and prints the times and both ratios. clamd's first scans after its start
# are slower (it starts its threads): an untimed pass warms it up, then the
# three run in turn KOV_BENCH_ROUNDS times (default 3) and the medians are
# compared. It fails when any run did not find the same viruses. Build
# scan_bench first:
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
sync  # no write-back of the new files during a timed run
cat -- "$files"/*/* > /dev/null  # the same page cache for every run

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
run_clamdscan "$scratch/warm.out" --stream > /dev/null

windows_files="Z:${files//\//\\}"
rounds="${KOV_BENCH_ROUNDS:-3}"
results="$scratch/results"
: > "$results"
for ((round = 1; round <= rounds; round++)); do
  bench_out="$("$root/scripts/wine-run.sh" "$bin/scan_bench.exe" "$port" "$windows_files")"
  stream_s="$(run_clamdscan "$scratch/stream.out" --stream)"
  multi_s="$(run_clamdscan "$scratch/multi.out" --multiscan --fdpass)"
  echo "round $round: $(echo "$bench_out" | tr '\n' ' ')| --stream $stream_s s | --multiscan --fdpass $multi_s s"
  echo "$bench_out" | awk -v s="$stream_s" -v m="$multi_s" \
    -v sf="$(grep -c FOUND "$scratch/stream.out" || true)" -v mf="$(grep -c FOUND "$scratch/multi.out" || true)" \
    '$1 == "read" { read = $(NF - 1) } $1 == "scan" { scan = $(NF - 1); files = $2; found = $4 }
     END { print read, scan, files, found, s, sf, m, mf }' >> "$results"
done
python3 - "$results" "$total_bytes" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
total = int(sys.argv[2])
median = lambda column: statistics.median(float(row[column]) for row in rows)
read_s, scan_s, stream_s, multi_s = median(0), median(1), median(4), median(6)
mb = total / 1024 / 1024
print(f"medians of {len(rows)} rounds: ScanTargets {scan_s:.3f} s, clamdscan --stream {stream_s:.3f} s, "
      f"--multiscan --fdpass {multi_s:.3f} s, bare read {read_s:.3f} s")
print(f"throughput MB/s: bare read {mb / read_s:.1f}, ScanTargets {mb / scan_s:.1f}, "
      f"clamdscan --stream {mb / stream_s:.1f}, --multiscan --fdpass {mb / multi_s:.1f}")
print(f"ratio ScanTargets / clamdscan --stream: {scan_s / stream_s:.2f}x")
print(f"ratio ScanTargets / clamdscan --multiscan --fdpass: {scan_s / multi_s:.2f}x")
print(f"ratio ScanTargets / bare read: {scan_s / read_s:.1f}x")
# Every side must have done the whole work: the same viruses found in every run.
for row in rows:
    files, scan_found, stream_found, multi_found = row[2], row[3], row[5], row[7]
    if not (scan_found == stream_found == multi_found):
        print(f"MISMATCH: ScanTargets found {scan_found} in {files} files, --stream {stream_found}, "
              f"--multiscan {multi_found}")
        sys.exit(1)
PY
