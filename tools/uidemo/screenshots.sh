#!/usr/bin/env bash
# Screenshots of the demonstration dialog in every language and skin:
#   bash tools/uidemo/screenshots.sh [out folder]   (default: build/screenshots)
# writes uidemo-<language>-skin<N>.png. Points the prefix's product key
# (HKLM\SOFTWARE\Ostrel\Kov "installpath", "datapath") at a scratch folder
# holding the build's LANGUAGE files, "Language.ini" and "kov.ini" for each
# picture, and puts the old values back at the end. Like scripts/screenshot.sh
# it stops the prefix's Wine processes: use a prefix no test is running in
# (KOV_WINEPREFIX).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/env.sh"
bin="${KOV_BUILD_ROOT:-$root/build}/x86_64/bin"
out="${1:-$root/build/screenshots}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
[[ -f "$bin/UiDemoHost.exe" ]] || { echo "screenshots: build UiDemoHost.exe first" >&2; exit 1; }

source "$root/scripts/scratch-product.sh"
scratch_product_begin
trap scratch_product_end EXIT

cp -r "$bin/LANGUAGE" "$scratch/install/"
reg add "$key" /v installpath /d "$(windows_path "$scratch/install")" /f >/dev/null
reg add "$key" /v datapath /d "$(windows_path "$scratch/data")" /f >/dev/null

for language in Chinese English; do
  for skin in 1 2; do
    printf '[Language]\r\nCurrent=%s\r\n' "$language" >"$scratch/data/Language.ini"
    printf '[Skin]\r\nCurrent=%s\r\n' "$skin" >"$scratch/data/kov.ini"
    bash "$root/scripts/screenshot.sh" "$bin/UiDemoHost.exe" -nohub -- \
      "$out/uidemo-${language,,}-skin$skin.png"
  done
done
