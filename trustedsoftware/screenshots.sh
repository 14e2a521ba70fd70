#!/usr/bin/env bash
# Screenshots of the trusted-software dialog over the real catalogue and of
# its replace question:
#   bash trustedsoftware/screenshots.sh [out folder]   (default: build/screenshots)
# writes, for Chinese and English, trusted-dialog-all-<language>.png (every
# supported software, nothing protected yet), trusted-dialog-<language>.png
# (the software found here, protected) and trusted-replace-<language>.png. Installs a few catalogue programs in the prefix as
# their installers leave them (program files and registry values, as the main
# job does), points the prefix's product key (HKLM\SOFTWARE\Ostrel\Kov
# "installpath", "datapath") at a scratch folder with a fresh VnUser.db and
# "DefApps.ini", and puts the old values back at the end. Like
# scripts/screenshot.sh it stops the prefix's Wine processes: use a prefix no
# test is running in (KOV_WINEPREFIX).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/env.sh"
bin="${KOV_BUILD_ROOT:-$root/build}/x86_64/bin"
out="${1:-$root/build/screenshots}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
for program in KovTrustCfg.exe KovTrustTool.exe KovTrust.dll VnUser.db1; do
  [[ -f "$bin/$program" ]] || { echo "screenshots: build $program first" >&2; exit 1; }
done

source "$root/scripts/scratch-product.sh"
scratch_product_begin
trap scratch_product_end EXIT

cp "$bin/VnUser.db1" "$scratch/data/VnUser.db"
reg add "$key" /v installpath /d "$(windows_path "$scratch/install")" /f >/dev/null
reg add "$key" /v datapath /d "$(windows_path "$scratch/data")" /f >/dev/null

# A real program file (with icon and version texts) stands in for each program.
sample="$WINEPREFIX/drive_c/windows/regedit.exe"
install_program() {  # folder (Windows path under C:\) and program names
  local dir="$WINEPREFIX/drive_c/${1#C:\\}"; shift
  dir="${dir//\\//}"
  mkdir -p "$dir"
  for exe in "$@"; do cp -f "$sample" "$dir/$exe"; done
}
app_paths='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths'
install_program 'C:\Program Files\Mozilla Firefox' firefox.exe plugin-container.exe
reg add "$app_paths\\firefox.exe" /ve /d 'C:\Program Files\Mozilla Firefox\firefox.exe' /f >/dev/null
install_program 'C:\Program Files\Tencent\QQ' QQ.exe TXPlatform.exe
reg add 'HKLM\SOFTWARE\Tencent\QQ' /v Install /d 'C:\Program Files\Tencent\QQ' /f >/dev/null
install_program 'C:\Foxmail' Foxmail.exe
reg add 'HKCU\Software\Aerofox\Foxmail' /v Executable /d '"C:\Foxmail\Foxmail.exe" -silent' /f >/dev/null
install_program 'C:\Program Files\eMule' emule.exe
reg add 'HKCU\Software\eMule' /v 'Install Path' /d 'C:\Program Files\eMule' /f >/dev/null

# The dialogs take their texts from the language files of the install folder.
cp -r "$bin/LANGUAGE" "$scratch/install/"
declare -A replace_title=([Chinese]="保护规则替换" [English]="Protect Replace")
source "$root/scripts/shot-language.sh"
shot_language_begin "$scratch/data"
for language in Chinese English; do
  shot_language "$language"
  lang="${language,,}"
  cp -f "$bin/VnUser.db1" "$scratch/data/VnUser.db"
  printf '[Option]\r\nShowAll=1\r\n' >"$scratch/data/DefApps.ini"
  bash "$root/scripts/screenshot.sh" "$bin/KovTrustCfg.exe" -- "$out/trusted-dialog-all-$lang.png"
  "$KOV_WINE" "$bin/KovTrustTool.exe" update 0 </dev/null >/dev/null 2>&1
  printf '[Option]\r\nShowAll=0\r\n' >"$scratch/data/DefApps.ini"
  bash "$root/scripts/screenshot.sh" "$bin/KovTrustCfg.exe" -- "$out/trusted-dialog-$lang.png"
  KOV_SHOT_TITLE="${replace_title[$language]}" bash "$root/scripts/screenshot.sh" "$bin/KovTrustTool.exe" ask \
    "Mozilla Firefox" -- "$out/trusted-replace-$lang.png"
done
