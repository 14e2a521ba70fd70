#!/usr/bin/env bash
# Checks that the i686 DLLs export exactly the names the suite's hosts look
# up. The expected names are listed in scripts/exports.txt ("DLL name" lines).
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
bin="${1:?usage: check-exports.sh <i686 bin folder>}"
status=0
while read -r dll name; do
  [[ -z "$dll" || "$dll" == \#* ]] && continue
  if [[ ! -f "$bin/$dll" ]]; then
    echo "MISSING  $dll (not built)"; status=1; continue
  fi
  if i686-w64-mingw32-objdump -p "$bin/$dll" |
      awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^[ \t]*\[/{print $NF} t&&/^$/{t=0}' | grep -qxF "$name"; then
    echo "ok       $dll exports $name"
  else
    echo "WRONG    $dll does not export $name; it exports:"
    i686-w64-mingw32-objdump -p "$bin/$dll" | awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^[ \t]*\[/{print "           "$NF} t&&/^$/{t=0}'
    status=1
  fi
done < "$here/exports.txt"
exit $status
