#!/usr/bin/env bash
# Screenshots of the preview page in both skins at 96 and 120 DPI:
#   bash tools/panelpreview/screenshots.sh [out folder]   (default: build/screenshots)
# writes panelpreview-skin<N>-<dpi>dpi.png. Points the prefix's product key at a
# scratch folder holding the default configuration (one switch locked) and
# "kov.ini", sets the prefix's screen resolution for each picture, and puts the
# old values back at the end. It stops the prefix's Wine processes: use a
# prefix no test is running in (KOV_WINEPREFIX).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/env.sh"
bin="${KOV_BUILD_ROOT:-$root/build}/x86_64/bin"
out="${1:-$root/build/screenshots}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
[[ -f "$bin/PanelPreview.exe" && -f "$bin/VnCfgTool.exe" ]] || { echo "screenshots: build PanelPreview.exe and VnCfgTool.exe first" >&2; exit 1; }

source "$root/scripts/scratch-product.sh"
scratch_product_begin
dpi_key='HKCU\Control Panel\Desktop'
restore() {
  set +e
  reg delete "$dpi_key" /v LogPixels /f >/dev/null
  scratch_product_end
}
trap restore EXIT

# The default configuration with the ELF switch of the file monitor locked.
awk '/^\[0x4002 2 1 0x1001\]/ { node = 1 } /^\[/ && !/0x4002 2 1 0x1001/ { node = 0 }
     node && /^24 = / { sub(/#/, "@3=0x4 #") } { print }' \
  "$root/suite/vnappmgr/default-config.txt" >"$scratch/config.txt"
"$KOV_WINE" "$bin/VnCfgTool.exe" import "$(windows_path "$scratch/config.txt")" \
  "$(windows_path "$scratch/data/VnConfig.cfg")" </dev/null >/dev/null
reg add "$key" /v installpath /d "$(windows_path "$scratch/install")" /f >/dev/null
reg add "$key" /v datapath /d "$(windows_path "$scratch/data")" /f >/dev/null

for dpi in 96 120; do
  reg add "$dpi_key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
  for skin in 1 2; do
    printf '[Skin]\r\nCurrent=%s\r\n' "$skin" >"$scratch/data/kov.ini"
    bash "$root/scripts/screenshot.sh" "$bin/PanelPreview.exe" -- "$out/panelpreview-skin$skin-${dpi}dpi.png"
  done
done
