#!/usr/bin/env bash
# Screenshots of the setup program's and the uninstaller's pages in Chinese
# and English, in a Wine prefix of their own (a copy of the set-up tests'
# template), so nothing of the project's prefix changes:
#   bash installer/screenshots.sh [out folder]   (default: build/screenshots)
# writes setup-language.png (the language question), setup-<page>-<language>.png
# for the welcome, components and folder pages, and uninstall-<page>-<language>.png
# for the uninstaller's confirmation and data pages. The later pages are reached
# by pressing Next (button 1) by window messages; the uninstaller is that of a
# silent installation in the chosen language.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/env.sh"
build="${KOV_BUILD_ROOT:-$root/build}/x86_64"
setup="$build/installer/KovSetup-x86_64.exe"
out="${1:-$root/build/screenshots}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
[[ -f "$setup" && -f "$build/bin/WindowPress.exe" ]] ||
  { echo "screenshots: build KovSetup-x86_64.exe and WindowPress.exe first" >&2; exit 1; }

prefix="$KOV_CACHE/wineprefix-setup-shots"
rm -rf "$prefix"
export KOV_WINEPREFIX="$prefix" WINEPREFIX="$prefix"
cleanup() { "$KOV_WINESERVER" -k 2>/dev/null; rm -rf "$prefix"; }
trap cleanup EXIT
bash "$root/scripts/wine-prefix.sh" >/dev/null
shot() { bash "$root/scripts/screenshot.sh" "$@"; }

shot "$setup" -- "$out/setup-language.png"
declare -A setup_title=([Chinese]="Ostrel Kov 实时防护 安装" [English]="Ostrel Kov Real-Time Protection Setup")
declare -A uninstall_title=([Chinese]="Ostrel Kov 实时防护 卸载"
                            [English]="Ostrel Kov Real-Time Protection Uninstall")
for language in Chinese English; do
  lang="${language,,}"
  KOV_SHOT_TITLE="${setup_title[$language]}" shot "$setup" "/LANG=$language" -- "$out/setup-welcome-$lang.png"
  KOV_SHOT_TITLE="${setup_title[$language]}" KOV_SHOT_PRESS="1" shot "$setup" "/LANG=$language" -- \
    "$out/setup-components-$lang.png"
  KOV_SHOT_TITLE="${setup_title[$language]}" KOV_SHOT_PRESS="1 1" shot "$setup" "/LANG=$language" -- \
    "$out/setup-folder-$lang.png"
  "$root/scripts/wine-run.sh" "$setup" /S "/LANG=$language" >/dev/null
  # As Add/Remove Programs runs it: a copy outside the folder, told the folder
  # after "_?=" on a command line of its own (cmd passes it as it is; NSIS
  # reads the folder to the end of the line).
  cp "$prefix/drive_c/Program Files/Ostrel/Kov/Uninstall.exe" "$prefix/drive_c/Au_.exe"
  uninstaller=(cmd.exe /c 'C:\Au_.exe _?=C:\Program Files\Ostrel\Kov')
  KOV_SHOT_TITLE="${uninstall_title[$language]}" shot "${uninstaller[@]}" -- "$out/uninstall-confirm-$lang.png"
  KOV_SHOT_TITLE="${uninstall_title[$language]}" KOV_SHOT_PRESS="1" shot "${uninstaller[@]}" -- \
    "$out/uninstall-data-$lang.png"
done
echo "screenshots in $out"
