#!/usr/bin/env bash
# Starts the clamd of the run over Debian's clamav-testfiles (the engine's own
# harmless test file inside many formats) on `signature-folder`, and keeps
# what clamd's own client says of each file (clamdscan --stream) in
# <state-folder>/clamdscan.txt for the test to compare with, one line
# "<path>: <virus> FOUND", "<path>: OK" or clamd's error per file. Without the
# package the file is not written and the test says so.
#
#   clamav_testfiles.sh <state-folder> <signature-folder>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[[ $# -eq 2 ]] || { echo "usage: clamav_testfiles.sh <state-folder> <signature-folder>" >&2; exit 2; }
state="$1"
files=/usr/share/clamav-testfiles

bash "$here/../../../scripts/clamd.sh" start "$state" "$2"
rm -f "$state/clamdscan.txt"
if [[ ! -d "$files" ]]; then
  echo "clamav_testfiles.sh: $files is absent (scripts/setup.sh installs clamav-testfiles)"
  exit 0
fi
# clamdscan exits 1 when it found something and 2 when a file gave an error;
# the test compares those lines too. Anything it did not answer is missing.
rc=0
clamdscan --config-file="$state/clamd.conf" --stream --no-summary "$files"/* >"$state/clamdscan.tmp" 2>&1 || rc=$?
if ((rc > 2)); then
  echo "clamav_testfiles.sh: clamdscan failed ($rc)" >&2
  cat "$state/clamdscan.tmp" >&2
  exit 1
fi
mv "$state/clamdscan.tmp" "$state/clamdscan.txt"
wc -l <"$state/clamdscan.txt"
