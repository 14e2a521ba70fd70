#!/usr/bin/env bash
# Screenshots of the settings panel in Chinese and English: the main dialog on
# each of its four pages (the file and mail pages also on their second tab),
# the custom level dialog of the file monitor, the mail port dialog and the
# list editor of the file monitor's exclusions:
#   bash tools/kovpanel/screenshots.sh [out folder]   (default: build/screenshots)
# writes kovpanel-<window>-<language>.png. KovPanel.exe selects the tab or
# presses the button itself, by window messages. Points the prefix's product
# key at a scratch folder holding the build's LANGUAGE files, the default
# configuration, a "kov.ini" with the three monitors installed and sample
# exclusion lists, and puts the old values back at the end. It stops the
# prefix's Wine processes: use a prefix no test is running in (KOV_WINEPREFIX).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/env.sh"
bin="${KOV_BUILD_ROOT:-$root/build}/x86_64/bin"
out="${1:-$root/build/screenshots}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
for f in KovPanel.exe KovPanel.dll VnCfgTool.exe KovPolicy.dll CommHub.dll VnCommon.dll ListPane.dll VnUser.db1; do
  [[ -f "$bin/$f" ]] || { echo "screenshots: build $f first" >&2; exit 1; }
done

source "$root/scripts/scratch-product.sh"
scratch_product_begin
trap scratch_product_end EXIT

"$KOV_WINE" "$bin/VnCfgTool.exe" import "$(windows_path "$root/suite/vnappmgr/default-config.txt")" \
  "$(windows_path "$scratch/data/VnConfig.cfg")" </dev/null >/dev/null
printf '[INSTALLED]\r\nMONFILE=1\r\nMONMAIL=1\r\nMONWEB=1\r\n' >"$scratch/data/kov.ini"
printf 'KovList 1\r\nname=files\r\ntype=2\r\nfields=1\r\nC:\\\\Tools\\\\setup.exe\r\n' >"$scratch/data/mfilew.bwl"
printf 'KovList 1\r\nname=folders\r\ntype=2\r\nfields=3\r\nC:\\\\Program Files\\\\Tools\tbuild tools\t1\r\nD:\\\\Backup\t\t0\r\n' \
  >"$scratch/data/mdirw.bwl"
cp -r "$bin/LANGUAGE" "$scratch/install/"
# The shipped user rule store, with the default mail ports, as an install leaves it.
cp "$bin/VnUser.db1" "$scratch/data/VnUser.db1"
cp "$bin/VnUser.db1" "$scratch/data/VnUser.db"
reg add "$key" /v installpath /d "$(windows_path "$scratch/install")" /f >/dev/null
reg add "$key" /v datapath /d "$(windows_path "$scratch/data")" /f >/dev/null

# name, editor title ("" for the main dialog), then KovPanel.exe's arguments.
shots=(
  "overview||0"
  "file||1"
  "file-tab2||1 tab 1051 1"
  "mail||2"
  "mail-tab2||2 tab 1081 1"
  "web||3"
  "custom-level||4"
  "mail-ports|ports|2 post 1032"
  "list-editor|lists|1 post 1026"
)
declare -A titles=([Chinese:ports]="端口设置" [English:ports]="Mail Ports"
                   [Chinese:lists]="文件监控白名单设置" [English:lists]="File Monitor Exclusions")
# The Chinese pictures run under code page 936, as on a Chinese system: texts
# handed over as ANSI (the list editor's title) keep their characters.
source "$root/scripts/shot-language.sh"
shot_language_begin "$scratch/data"
for language in Chinese English; do
  shot_language "$language"
  for shot in "${shots[@]}"; do
    IFS='|' read -r name editor arguments <<<"$shot"
    title=""
    [[ -n "$editor" ]] && title="${titles[$language:$editor]}"
    # shellcheck disable=SC2086  # the arguments are words
    KOV_SHOT_TITLE="$title" bash "$root/scripts/screenshot.sh" "$bin/KovPanel.exe" $arguments -- \
      "$out/kovpanel-$name-${language,,}.png"
  done
done
