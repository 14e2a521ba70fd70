#!/usr/bin/env bash
# Screenshots of the Office plug-in's three questions (dialogs 203, 204 and
# 202) in Chinese and English as OfficeScanHost.exe brings them up, into
# docs/screenshots/ (<name>-<language>.png). Run it
# after the main job (which installs the suite into the prefix); it starts
# clamd, registers VnDocGuard.dll, sets the plug-in's actions for each
# dialog, takes the picture with scripts/screenshot.sh and then puts the
# settings back and unregisters the plug-in.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/env.sh"
install_win='C:\Program Files\Ostrel\Kov'
data_win='C:\ProgramData\Ostrel\Kov'
install_dir="$WINEPREFIX/drive_c/Program Files/Ostrel/Kov"
data_dir="$WINEPREFIX/drive_c/ProgramData/Ostrel/Kov"
shots="$KOV_ROOT/docs/screenshots"
[[ -e "$install_dir/VnDocGuard.dll" ]] || { echo "run the main job first (no installed suite)" >&2; exit 1; }
mkdir -p "$shots"
run() { "$here/wine-run.sh" "$install_dir/$1" "${@:2}"; }

state="$KOV_CACHE/clamd-office-shots"
port="$("$here/clamd.sh" start "$state" "$install_dir/Signatures")"
engine="$data_dir/KovEngine.ini"
cp -f "$engine" "$engine.saved" 2>/dev/null || true
source "$here/shot-language.sh"
shot_language_begin "$data_dir"
cleanup() {
  shot_language_end
  run VnCfgTool.exe set "$data_win\\VnConfig.cfg" 0x400E 10 int 1 >/dev/null || true
  run VnCfgTool.exe set "$data_win\\VnConfig.cfg" 0x400E 11 int 2 >/dev/null || true
  run VnCfgTool.exe set "$data_win\\VnConfig.cfg" 0x400E 109 int 0 >/dev/null || true
  [[ -e "$engine.saved" ]] && mv -f "$engine.saved" "$engine"
  "$KOV_WINE" regsvr32 /s /u "$install_win\\VnDocGuard.dll" </dev/null >/dev/null 2>&1 || true
  "$here/clamd.sh" stop "$state" || true
}
trap cleanup EXIT
engine_ini() {  # engine_ini <quarantine folder>
  printf '[Engine]\r\nHost=127.0.0.1\r\nPort=%s\r\nSignatures=%s\\Signatures\r\nQuarantine=%s\r\n' \
    "$port" "$install_win" "$1" > "$engine"
}
"$KOV_WINE" regsvr32 /s "$install_win\\VnDocGuard.dll" </dev/null >/dev/null 2>&1

docs="$data_dir/ShotDocuments"
rm -rf "$docs" && mkdir -p "$docs"
eicar='X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*'
printf '%s' "$eicar" > "$docs/report.doc"
printf 'head|<<KOV-TEST-%s>> harm <<KOV-TEST-%s>>|tail' CLEANABLE-PAYLOAD CLEANABLE-END > "$docs/letter.doc"
: > "$docs/blocker"

declare -A title=([Chinese]='发现病毒' [English]='Find Virus')
# shot <name> <virus action> <kill-fail action> <backup-fail action> <quarantine> <document>
shot() {
  engine_ini "$5"
  run VnCfgTool.exe set "$data_win\\VnConfig.cfg" 0x400E 10 int "$2" >/dev/null
  run VnCfgTool.exe set "$data_win\\VnConfig.cfg" 0x400E 11 int "$3" >/dev/null
  run VnCfgTool.exe set "$data_win\\VnConfig.cfg" 0x400E 109 int "$4" >/dev/null
  KOV_SHOT_TITLE="${title[$language]}" "$here/screenshot.sh" "$install_dir/OfficeScanHost.exe" \
    "$data_win\\ShotDocuments\\$6" -- "$shots/$1-${language,,}.png"
  echo "saved docs/screenshots/$1-${language,,}.png"
}
for language in Chinese English; do
  shot_language "$language"
  shot office-virus-found-203 0 0 3 "$data_win\\Quarantine" report.doc
  shot office-removal-failed-204 1 0 3 "$data_win\\Quarantine" report.doc
  shot office-backup-failed-202 1 2 0 "$data_win\\ShotDocuments\\blocker\\Quarantine" letter.doc
done
