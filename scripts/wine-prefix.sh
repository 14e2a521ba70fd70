#!/usr/bin/env bash
# Creates (once) and configures the project's Wine prefix: no Mono or Gecko,
# null graphics driver for headless runs, no crash dialog, Chinese font
# replacements, Marlett for caption buttons. Idempotent.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/env.sh"

# Bump when the settings below change, so existing prefixes are reconfigured.
config_version=2
mark="$WINEPREFIX/.kov-configured"

if [[ -f "$mark" && "$(cat "$mark")" == "$config_version" ]]; then
  exit 0
fi

mkdir -p "$WINEPREFIX"
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  echo "[setup] creating the Wine prefix $WINEPREFIX"
  "$KOV_WINE" wineboot >/dev/null 2>&1 </dev/null || true
  "$KOV_WINESERVER" -w
fi

regfile="$(mktemp --suffix=.reg)"
trap 'rm -f "$regfile"' EXIT
cat > "$regfile" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Drivers]
"Graphics"="null"

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"SimSun"="WenQuanYi Micro Hei"
"NSimSun"="WenQuanYi Micro Hei"
"MS Shell Dlg"="WenQuanYi Micro Hei"
"MS Shell Dlg 2"="WenQuanYi Micro Hei"
REG
"$KOV_WINE" regedit /S "Z:${regfile//\//\\}" >/dev/null 2>&1 </dev/null
# The Chinese names of the same fonts (a REGEDIT4 file is ANSI), as the
# Chinese pages of the setup program ask for them.
for font in 宋体 新宋体; do
  "$KOV_WINE" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /d "WenQuanYi Micro Hei" /f \
    >/dev/null 2>&1 </dev/null
done
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
if [[ -f /usr/share/wine/fonts/marlett.ttf ]]; then
  cp -f /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
fi
"$KOV_WINESERVER" -w
echo "$config_version" > "$mark"
echo "[setup] Wine prefix configured"
