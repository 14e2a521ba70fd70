#!/usr/bin/env bash
# Screenshots of NoteSift.dll's prompts in Chinese and English, shown by
# KovNotesMonitor.exe while it scans a mailbox of the installed suite (run the
# main job first):
#   notes-virus-102-<language>.png      dialog 102 (item 10 = 0: ask on every virus)
#   notes-killfail-box-<language>.png   the kill-failed message box (item 10 = 1, item 11 = 0)
#   notes-backup-106-<language>.png     dialog 106 (item 109 = 0, quarantine folder unusable)
# The settings it changes (VnConfig.cfg, KovEngine.ini, Language.ini) are put back when it
# ends, also when a shot fails or it is interrupted; its mails and quarantine
# live in NotesShots, which it removes.
# Usage: bash notesscanner/screenshots.sh [folder] (default build/screenshots)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/env.sh"
out="${1:-$here/build/screenshots}"
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
mkdir -p "$out"
install_dir="$WINEPREFIX/drive_c/Program Files/Ostrel/Kov"
data_dir="$WINEPREFIX/drive_c/ProgramData/Ostrel/Kov"
data_win='C:\ProgramData\Ostrel\Kov'
shots_dir="$data_dir/NotesShots"
shots_win="$data_win\\NotesShots"
[[ -f "$install_dir/KovNotesMonitor.exe" ]] || { echo "install the suite first (scripts/main-job.sh)" >&2; exit 1; }

# The Chinese pictures run with code page 936 (shot_language); scripts/env.sh,
# which screenshot.sh sources, sets LANG, and LC_ALL outranks it.
source "$here/scripts/shot-language.sh"
shot_language_begin "$data_dir"

saved="$(mktemp -d)"
cp -p "$data_dir/VnConfig.cfg" "$saved/"
[[ -f "$data_dir/KovEngine.ini" ]] && cp -p "$data_dir/KovEngine.ini" "$saved/"
state="$KOV_CACHE/clamd-notes-shots"
restore() {
  set +e
  "$here/scripts/clamd.sh" stop "$state" >/dev/null 2>&1
  "$KOV_WINESERVER" -k 2>/dev/null
  "$KOV_WINESERVER" -w 2>/dev/null
  cp -p "$saved/VnConfig.cfg" "$data_dir/VnConfig.cfg"
  if [[ -f "$saved/KovEngine.ini" ]]; then cp -p "$saved/KovEngine.ini" "$data_dir/KovEngine.ini"
  else rm -f "$data_dir/KovEngine.ini"; fi
  shot_language_end
  rm -rf "$saved" "$shots_dir"
  echo "screenshots: the suite's settings are restored"
}
trap restore EXIT
trap "exit 130" INT TERM
port="$("$here/scripts/clamd.sh" start "$state" "$install_dir/Signatures")"
engine() {  # engine <quarantine folder>
  printf '[Engine]\r\nHost=127.0.0.1\r\nPort=%s\r\nSignatures=C:\\Program Files\\Ostrel\\Kov\\Signatures\r\nQuarantine=%s\r\n' \
    "$port" "$1" > "$data_dir/KovEngine.ini"
}
cfg() { "$here/scripts/wine-run.sh" "$install_dir/VnCfgTool.exe" set "$data_win\\VnConfig.cfg" 0x400D "$1" int "$2" >/dev/null; }
mailbox() {  # a fresh mailbox with one mail carrying `$1` (sample file name)
  rm -f "$shots_dir/shot.kmb"
  "$here/scripts/wine-run.sh" "$install_dir/KovMailbox.exe" add "$shots_win\\shot.kmb" \
    "/subject=Quarterly figures" "/from=CN=Eve Doe/O=Example" "$shots_win\\$1" >/dev/null
}
rm -rf "$shots_dir" && mkdir -p "$shots_dir/Quarantine"
python3 - "$shots_dir" <<'PY'
import sys
eicar = b"X5O!P%@AP[4\\PZX54(P^)7CC)7}$" + b"EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*"
open(f"{sys.argv[1]}/figures.xls", "wb").write(eicar)
open(f"{sys.argv[1]}/tool.exe", "wb").write(
    b"MZ|" + b"<<KOV-TEST-" + b"CLEANABLE-PAYLOAD>> x <<KOV-TEST-" + b"CLEANABLE-END>>" + b"|end")
PY
shot() {  # shot <file> <title>
  KOV_SHOT_TITLE="$2" bash "$here/scripts/screenshot.sh" "$install_dir/KovNotesMonitor.exe" \
    "$shots_win\\shot.kmb" -- "$out/$1"
}
declare -A title_102=([Chinese]="OstrelLotus Notes实时监控程序----发现病毒"
                      [English]="Ostrel Lotus Notes Real-time Monitor - Virus Found")
declare -A title_box=([Chinese]="Ostrel提示" [English]="Ostrel")
declare -A title_106=([Chinese]="询问" [English]="Query")
for language in Chinese English; do
  shot_language "$language"
  lang="${language,,}"
  engine "$shots_win\\Quarantine"
  cfg 10 0; cfg 11 2; cfg 109 3; mailbox figures.xls
  shot "notes-virus-102-$lang.png" "${title_102[$language]}"
  cfg 10 1; cfg 11 0; mailbox figures.xls
  shot "notes-killfail-box-$lang.png" "${title_box[$language]}"
  engine 'C:\windows\win.ini\Quarantine'
  cfg 10 1; cfg 11 2; cfg 109 0; mailbox tool.exe
  shot "notes-backup-106-$lang.png" "${title_106[$language]}"
done
echo "screenshots in $out"
