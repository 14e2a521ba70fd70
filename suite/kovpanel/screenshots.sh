#!/usr/bin/env bash
# Screenshots of the settings panel: the main dialog on each of its four
# pages and the custom level dialog of the file monitor:
#   bash suite/kovpanel/screenshots.sh [out folder]   (default: build/screenshots)
# writes kovpanel-<page>.png. Points the prefix's product key at a scratch
# folder holding the default configuration and a "kov.ini" with the three
# monitors installed, and puts the old values back at the end. It stops the
# prefix's Wine processes: use a prefix no test is running in (KOV_WINEPREFIX).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/env.sh"
bin="${KOV_BUILD_ROOT:-$root/build}/x86_64/bin"
out="${1:-$root/build/screenshots}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
for f in KovPanel.exe KovPanel.dll VnCfgTool.exe KovPolicy.dll CommHub.dll; do
  [[ -f "$bin/$f" ]] || { echo "screenshots: build $f first" >&2; exit 1; }
done

source "$root/scripts/scratch-product.sh"
scratch_product_begin
trap scratch_product_end EXIT

"$KOV_WINE" "$bin/VnCfgTool.exe" import "$(windows_path "$root/suite/cfgtool/default-config.txt")" \
  "$(windows_path "$scratch/data/VnConfig.cfg")" </dev/null >/dev/null
printf '[INSTALLED]\r\nMONFILE=1\r\nMONMAIL=1\r\nMONWEB=1\r\n' >"$scratch/data/kov.ini"
reg add "$key" /v installpath /d "$(windows_path "$scratch/install")" /f >/dev/null
reg add "$key" /v datapath /d "$(windows_path "$scratch/data")" /f >/dev/null

pages=(overview file mail web custom-level-file)
for type in 0 1 2 3 4; do
  bash "$root/scripts/screenshot.sh" "$bin/KovPanel.exe" "$type" -- "$out/kovpanel-${pages[$type]}.png"
done
