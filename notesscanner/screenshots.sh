#!/usr/bin/env bash
# Screenshots of NoteSift.dll's prompts, shown by KovNotesMonitor.exe while it
# scans a mailbox of the installed suite (run the main job first):
#   notes-virus-102.png      dialog 102 (item 10 = 0: ask on every virus)
#   notes-killfail-box.png   the kill-failed message box (item 10 = 1, item 11 = 0)
#   notes-backup-106.png     dialog 106 (item 109 = 0, quarantine folder unusable)
# Usage: bash notesscanner/screenshots.sh [folder] (default build/screenshots)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/env.sh"
out="${1:-$here/build/screenshots}"
mkdir -p "$out"
install_dir="$WINEPREFIX/drive_c/Program Files/Ostrel/Kov"
data_dir="$WINEPREFIX/drive_c/ProgramData/Ostrel/Kov"
data_win='C:\ProgramData\Ostrel\Kov'
[[ -f "$install_dir/KovNotesMonitor.exe" ]] || { echo "install the suite first (scripts/main-job.sh)" >&2; exit 1; }
state="$KOV_CACHE/clamd-notes-shots"
port="$("$here/scripts/clamd.sh" start "$state" "$install_dir/Signatures")"
trap '"$here/scripts/clamd.sh" stop "$state" >/dev/null 2>&1 || true' EXIT
engine() {  # engine <quarantine folder>
  printf '[Engine]\r\nHost=127.0.0.1\r\nPort=%s\r\nSignatures=C:\\Program Files\\Ostrel\\Kov\\Signatures\r\nQuarantine=%s\r\n' \
    "$port" "$1" > "$data_dir/KovEngine.ini"
}
cfg() { "$here/scripts/wine-run.sh" "$install_dir/VnCfgTool.exe" set "$data_win\\VnConfig.cfg" 0x400D "$1" int "$2" >/dev/null; }
mailbox() {  # a fresh mailbox with one mail carrying `$1` (sample file name)
  rm -f "$data_dir/NotesShots/shot.kmb"
  "$here/scripts/wine-run.sh" "$install_dir/KovMailbox.exe" add "$data_win\\NotesShots\\shot.kmb" \
    "/subject=Quarterly figures" "/from=CN=Eve Doe/O=Example" "$data_win\\NotesShots\\$1" >/dev/null
}
mkdir -p "$data_dir/NotesShots"
python3 - "$data_dir/NotesShots" <<'PY'
import sys
eicar = b"X5O!P%@AP[4\\PZX54(P^)7CC)7}$" + b"EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*"
open(f"{sys.argv[1]}/figures.xls", "wb").write(eicar)
open(f"{sys.argv[1]}/tool.exe", "wb").write(
    b"MZ|" + b"<<KOV-TEST-" + b"CLEANABLE-PAYLOAD>> x <<KOV-TEST-" + b"CLEANABLE-END>>" + b"|end")
PY
export LOCPATH="$KOV_LOCALES" LANG=zh_CN.UTF-8
shot() {  # shot <file> <title>
  KOV_SHOT_TITLE="$2" bash "$here/scripts/screenshot.sh" "$install_dir/KovNotesMonitor.exe" \
    "$data_win\\NotesShots\\shot.kmb" -- "$out/$1"
}
engine "$data_win\\Quarantine"
cfg 10 0; cfg 11 2; cfg 109 3; mailbox figures.xls
shot notes-virus-102.png "OstrelLotus Notes实时监控程序----发现病毒"
cfg 10 1; cfg 11 0; mailbox figures.xls
shot notes-killfail-box.png "Ostrel提示"
engine 'C:\windows\win.ini\Quarantine'
cfg 10 1; cfg 11 2; cfg 109 0; mailbox tool.exe
shot notes-backup-106.png "询问"
engine "$data_win\\Quarantine"
cfg 10 1; cfg 11 2; cfg 109 3
echo "screenshots in $out"
