#!/usr/bin/env bash
# Checks that no Windows binary in the given folders (or the given files)
# imports a function that Windows XP SP3 lacks, as listed in
# scripts/xp-missing-imports.txt ("dll function" lines). Names binary and
# function on every hit; exits 1 when there is one, 2 when nothing was checked.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
list="${KOV_XP_MISSING_LIST:-$here/xp-missing-imports.txt}"
[[ $# -gt 0 ]] || { echo "usage: check-xp-imports.sh <bin folder or binary>..." >&2; exit 2; }
objdump=x86_64-w64-mingw32-objdump  # reads 32- and 64-bit images alike

binaries=()
for arg in "$@"; do
  if [[ -d "$arg" ]]; then
    for f in "$arg"/*.dll "$arg"/*.exe; do [[ -f "$f" ]] && binaries+=("$f"); done
  elif [[ -f "$arg" ]]; then
    binaries+=("$arg")
  else
    echo "MISSING  $arg"; exit 2
  fi
done
[[ ${#binaries[@]} -gt 0 ]] || { echo "no binaries in $*"; exit 2; }

status=0
for binary in "${binaries[@]}"; do
  # "dll function" for every import, delay-loaded ones included.
  imports="$("$objdump" -p "$binary" | awk '
    /DLL Name:/ { dll = tolower($3); next }
    dll != "" && /^\t[0-9a-f]+\t +[0-9]+ +[^ ]+$/ { print dll, $3; next }
    /^$/ { dll = "" }')" || { echo "UNREADABLE $binary"; status=1; continue; }
  hits="$(awk 'NR == FNR { if ($0 !~ /^#/ && NF == 2) missing[tolower($1) " " $2] = 1; next }
               ($1 " " $2) in missing { print $1 " " $2 }' "$list" - <<<"$imports")"
  if [[ -n "$hits" ]]; then
    while read -r dll function; do
      echo "NOT ON XP  $(basename "$binary") imports $function from $dll"
    done <<<"$hits"
    status=1
  fi
done
[[ $status -eq 0 ]] && echo "ok       ${#binaries[@]} binaries import nothing Windows XP SP3 lacks"
exit $status
