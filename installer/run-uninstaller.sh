#!/usr/bin/env bash
# Runs the suite's uninstaller of the prefix silently and waits for it:
#   bash installer/run-uninstaller.sh [/REMOVEDATA]
# An NSIS uninstaller started as Uninstall.exe copies itself to the temporary
# folder, starts the copy and returns at once. This does the same copy itself
# and runs it with "_?=<install folder>", so the caller waits for the real
# work and gets its exit code; the copy is removed afterwards.
# Needs scripts/env.sh's environment (WINEPREFIX); prints the exit code's meaning on failure.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/env.sh"

arp='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ostrel Kov'
location="$("$KOV_WINE" reg query "$arp" /v InstallLocation </dev/null 2>/dev/null |
  sed -n 's/^ *InstallLocation *REG_SZ *//p' | tr -d '\r')"
if [[ -z "$location" ]]; then
  echo "run-uninstaller: the suite is not installed (no Add/Remove Programs entry)" >&2
  exit 3
fi
unix_location="$("$KOV_WINE" winepath -u "$location" </dev/null 2>/dev/null | tr -d '\r')"
if [[ ! -f "$unix_location/Uninstall.exe" ]]; then
  echo "run-uninstaller: $location\\Uninstall.exe is missing" >&2
  exit 3
fi
# "_?=" must come last and unquoted, so the folder goes in its short form.
short_location="$("$KOV_WINE" winepath -s "$location" </dev/null 2>/dev/null | tr -d '\r')"
temp="$(mktemp -d "$WINEPREFIX/drive_c/kov-uninstall.XXXXXX")"
trap 'rm -rf "$temp"' EXIT
cp "$unix_location/Uninstall.exe" "$temp/Au_.exe"
"$root/scripts/wine-run.sh" "$temp/Au_.exe" /S "$@" "_?=${short_location:-$location}"
rc=$?
[[ $rc -eq 0 ]] || echo "run-uninstaller: the uninstaller ended with $rc (1 cancelled, 2 aborted)" >&2
exit "$rc"
