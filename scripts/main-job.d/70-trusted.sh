# Step: the trusted-software library protects the software installed here
# Installs a few catalogue programs in the prefix as a user's machine has them
# (program files and the registry values their installers write), lists what
# KovTrust.dll detects, runs the automatic protection through its
# GetDLLObject while the hub monitor listens under the monitor service's name,
# and shows the new protect list through the rule tool. Then opens the
# trusted-software dialog through its host KovTrustCfg.exe and closes it by
# hub message 100.
mkdir -p "$KOV_INSTALL_DIR"
for trusted_file in VNXML.DLL KnownApps.xml; do
  cp -f "$KOV_BIN/$trusted_file" "$KOV_INSTALL_DIR/"
done
echo "installed the XML reader VNXML.DLL and the catalogue KnownApps.xml in $KOV_INSTALL_WIN"

# A real program file (with icon and version texts) stands in for each program.
trusted_sample="$WINEPREFIX/drive_c/windows/system32/notepad.exe"
trusted_install() {  # folder (Windows path under C:\) and program names
  local win="$1"; shift
  local dir="$WINEPREFIX/drive_c/${win#C:\\}"
  dir="${dir//\\//}"
  mkdir -p "$dir"
  for exe in "$@"; do cp -f "$trusted_sample" "$dir/$exe"; done
}
trusted_reg() { "$KOV_WINE" reg add "$1" /v "$2" /t REG_SZ /d "$3" /f >/dev/null 2>&1 </dev/null; }
app_paths='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths'
trusted_install 'C:\Program Files\Mozilla Firefox' firefox.exe plugin-container.exe
trusted_reg "$app_paths\\firefox.exe" '' 'C:\Program Files\Mozilla Firefox\firefox.exe'
trusted_install 'C:\Program Files\Tencent\QQ' QQ.exe TXPlatform.exe
trusted_reg 'HKLM\SOFTWARE\Tencent\QQ' Install 'C:\Program Files\Tencent\QQ'
trusted_install 'C:\Foxmail' Foxmail.exe
trusted_reg 'HKCU\Software\Aerofox\Foxmail' Executable '"C:\Foxmail\Foxmail.exe" -silent'
trusted_install 'C:\Program Files\eMule' emule.exe
trusted_reg 'HKCU\Software\eMule' 'Install Path' 'C:\Program Files\eMule'
echo "installed Mozilla Firefox, Tencent QQ, Foxmail and eMule as their installers leave them"

echo "what KovTrust.dll detects (catalogue beside the programs):"
run_suite KovTrustTool.exe list | sed 's/\r$//' | grep -v 'not found$' | sed 's/^/  /'

trusted_log="$KOV_DATA_DIR/TrustedHub.log"
rm -f "$trusted_log"
run_suite HubMonitor.exe KovGuardD.exe --stop-on 219 --seconds 60 --out "$KOV_DATA_WIN\\TrustedHub.log" >/dev/null &
trusted_monitor=$!
run_suite HubSend.exe --wait-for KovGuardD.exe 30
echo "automatic protection through GetDLLObject(4864), as after a rule-library update:"
run_suite KovTrustTool.exe update 0 | sed 's/\r$//; s/^/  /'
trusted_status=0
wait "$trusted_monitor" || trusted_status=$?
echo "the hub monitor (joined as KovGuardD.exe) recorded:"
tr -d '\r' < "$trusted_log" | sed 's/^/  /'
echo "the protect list in VnUser.db, through the rule tool:"
run_suite KovPolicyTool.exe entries | sed 's/\r$//' |
  awk '/^protect-list/ {shown = 1; print "  " $0; next} /^[^ ]/ {shown = 0} shown {print "  " $0}'
if [[ $trusted_status -ne 0 ]]; then
  echo "the monitor service was not told of the new protect rules (exit code $trusted_status)" >&2
  false
fi
echo "the trusted-software dialog through its host KovTrustCfg.exe, closed by hub message 100:"
run_suite KovTrustCfg.exe &
trusted_dialog=$!
if run_suite HubSend.exe --wait-for KovTrustCfg.exe 60 >/dev/null; then
  run_suite HubSend.exe KovTrustCfg.exe 100 | sed 's/\r$//; s/^/  /'
else
  echo "KovTrustCfg.exe did not join the hub" >&2
fi
trusted_status=0
wait "$trusted_dialog" || trusted_status=$?
echo "  KovTrustCfg.exe ended with $trusted_status (2: the dialog was closed)"
if [[ $trusted_status -ne 2 ]]; then
  echo "the trusted-software dialog did not close on message 100" >&2
  false
fi
unset -f trusted_install trusted_reg
