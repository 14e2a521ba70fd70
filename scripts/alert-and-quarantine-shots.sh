#!/usr/bin/env bash
# Screenshots of the alert program Herald.exe and the quarantine program
# KOVSTORE.EXE of the installed suite (run the main job or the setup program
# first), in Chinese and English:
#   bash scripts/alert-and-quarantine-shots.sh [folder]   (default build/screenshots)
# writes herald-<language>.png and kovstore-<language>.png. Herald.exe reads a
# hand-off file as the crash reporter writes it, naming a report and a dump in
# a scratch folder; the quarantine holds the copies KovScan.exe makes while it
# cleans and deletes two samples over a project-local clamd. The settings it
# changes (KovEngine.ini, Language.ini) are put back when it ends, and its
# samples, quarantine and hand-off file are removed. Like screenshot.sh it
# stops the prefix's Wine processes: use a prefix no test is running in.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/env.sh"
out="${1:-$KOV_ROOT/build/screenshots}"
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
mkdir -p "$out"
install_dir="$WINEPREFIX/drive_c/Program Files/Ostrel/Kov"
data_dir="$WINEPREFIX/drive_c/ProgramData/Ostrel/Kov"
data_win='C:\ProgramData\Ostrel\Kov'
shots_dir="$data_dir/AlertShots"
shots_win="$data_win\\AlertShots"
[[ -f "$install_dir/KOVSTORE.exe" && -f "$install_dir/Herald.exe" ]] ||
  { echo "install the suite first (scripts/main-job.sh)" >&2; exit 1; }
run() { "$here/wine-run.sh" "$install_dir/$1" "${@:2}"; }

source "$here/shot-language.sh"
shot_language_begin "$data_dir"
saved="$(mktemp -d)"
[[ -f "$data_dir/KovEngine.ini" ]] && cp -p "$data_dir/KovEngine.ini" "$saved/"
state="$KOV_CACHE/clamd-alert-shots"
restore() {
  set +e
  "$here/clamd.sh" stop "$state" >/dev/null 2>&1
  "$KOV_WINESERVER" -k 2>/dev/null
  "$KOV_WINESERVER" -w 2>/dev/null
  if [[ -f "$saved/KovEngine.ini" ]]; then cp -p "$saved/KovEngine.ini" "$data_dir/KovEngine.ini"
  else rm -f "$data_dir/KovEngine.ini"; fi
  shot_language_end
  rm -rf "$saved" "$shots_dir"
  echo "screenshots: the suite's settings are restored"
}
trap restore EXIT
trap "exit 130" INT TERM

rm -rf "$shots_dir" && mkdir -p "$shots_dir/Samples" "$shots_dir/Quarantine" "$shots_dir/Crash"
port="$("$here/clamd.sh" start "$state" "$install_dir/Signatures")"
printf '[Engine]\r\nHost=127.0.0.1\r\nPort=%s\r\nSignatures=C:\\Program Files\\Ostrel\\Kov\\Signatures\r\nQuarantine=%s\r\n' \
  "$port" "$shots_win\\Quarantine" >"$data_dir/KovEngine.ini"
python3 - "$shots_dir" <<'PY'
import sys
folder = sys.argv[1]
eicar = b"X5O!P%@AP[4\\PZX54(P^)7CC)7}$" + b"EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*"
open(f"{folder}/Samples/invoice.com", "wb").write(eicar)
open(f"{folder}/Samples/setup.exe", "wb").write(
    b"MZ program start|" + b"<<KOV-TEST-" + b"CLEANABLE-PAYLOAD>> harm <<KOV-TEST-" + b"CLEANABLE-END>>" + b"|end")
# What a crash leaves: the text report and the minidump.
open(f"{folder}/Crash/KovCrash.log", "wb").write(b"Exception code: C0000005\r\n" * 40)
open(f"{folder}/Crash/KovCrash.mdmp", "wb").write(b"MDMP" + bytes(20476))
# The hand-off file, UTF-16LE with a byte-order mark, as the crash reporter writes it.
lines = ["[Herald]", "Title=240009", "Content=240010",
         "File1=C:\\ProgramData\\Ostrel\\Kov\\AlertShots\\Crash\\KovCrash.log", "FileType1=1",
         "File2=C:\\ProgramData\\Ostrel\\Kov\\AlertShots\\Crash\\KovCrash.mdmp", "FileType2=1",
         "ReadOnly=1", "Key=Kov", "Type=4", "FileNum=2", "ReportURL=https://reports.ostrel.example/kov"]
open(f"{folder}/handoff.ini", "wb").write(b"\xff\xfe" + "\r\n".join(lines + [""]).encode("utf-16-le"))
PY
run KovScan.exe /action=clean /killfail=delete "$shots_win\\Samples" >/dev/null || true
echo "the quarantine holds $(ls "$shots_dir/Quarantine" | grep -c '\.qinf$') copies"

declare -A herald_title=([Chinese]="Ostrel Kov 错误报告" [English]="Ostrel Kov Error Report")
declare -A store_title=([Chinese]="病毒隔离系统" [English]="Virus Quarantine")
for language in Chinese English; do
  shot_language "$language"
  KOV_SHOT_TITLE="${herald_title[$language]}" bash "$here/screenshot.sh" "$install_dir/Herald.exe" \
    "$shots_win\\handoff.ini" -- "$out/herald-${language,,}.png"
  KOV_SHOT_TITLE="${store_title[$language]}" bash "$here/screenshot.sh" "$install_dir/KOVSTORE.exe" -- \
    "$out/kovstore-${language,,}.png"
done
echo "screenshots in $out"
