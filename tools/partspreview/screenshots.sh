#!/usr/bin/env bash
# Screenshots of the mail port dialog and the list editor:
#   bash tools/partspreview/screenshots.sh [out folder]   (default: build/screenshots)
# writes panel-mail-ports.png and listpane-folders.png. Points the prefix's
# product key (HKLM\SOFTWARE\Ostrel\Kov "datapath") at a scratch folder with
# the shipped VnUser.db and a sample list file, and puts the old value back at
# the end. Like scripts/screenshot.sh it stops the prefix's Wine processes:
# use a prefix no test is running in (KOV_WINEPREFIX).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/env.sh"
bin="${KOV_BUILD_ROOT:-$root/build}/x86_64/bin"
out="${1:-$root/build/screenshots}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
[[ -f "$bin/PanelPartsPreview.exe" ]] || { echo "screenshots: build partspreview first" >&2; exit 1; }

key='HKLM\SOFTWARE\Ostrel\Kov'
reg() { "$KOV_WINE" reg "$@" </dev/null 2>/dev/null; }
old_data="$(reg query "$key" /v datapath | sed -n 's/^ *datapath *REG_SZ *//p' | tr -d '\r' | grep .)" &&
  had_data=1 || had_data=0
scratch="$(mktemp -d)"
restore() {
  set +e
  if [[ "$had_data" == 1 ]]; then reg add "$key" /v datapath /d "$old_data" /f >/dev/null
  else reg delete "$key" /v datapath /f >/dev/null; fi
  "$KOV_WINESERVER" -k 2>/dev/null
  rm -rf "$scratch"
}
trap restore EXIT

windows_path() { echo "Z:${1//\//\\}"; }
cp "$bin/VnUser.db1" "$scratch/VnUser.db"
reg add "$key" /v datapath /d "$(windows_path "$scratch")" /f >/dev/null
printf 'KovList 1\r\nname=folders\r\ntype=2\r\nfields=3\r\nC:\\\\Program Files\\\\Tools\tbuild tools\t1\r\nD:\\\\Backup\t\t0\r\n' \
  >"$scratch/mdirw.bwl"

bash "$root/scripts/screenshot.sh" "$bin/PanelPartsPreview.exe" ports --sample -- "$out/panel-mail-ports.png"
bash "$root/scripts/screenshot.sh" "$bin/PanelPartsPreview.exe" list "$(windows_path "$scratch/mdirw.bwl")" -- \
  "$out/listpane-folders.png"
