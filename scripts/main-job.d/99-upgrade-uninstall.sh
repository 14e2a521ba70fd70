# Step: upgrade over the installed suite (the user's data kept), then uninstall it silently and show what is left
# The setup program runs again over the suite the earlier steps used: it
# stops the monitor, replaces the programs, upgrades the rule databases
# through KovGuard.dll and keeps the configuration, the user rules (the
# protect list of the trusted-software step), the quarantine and the lists.
# Then the uninstaller runs silently (installer/run-uninstaller.sh waits for
# it): programs, service, Office class, shortcuts, product key and Add/Remove
# entry go; the user's data stays.
final_setup="$KOV_BIN/../installer/KovSetup-x86_64.exe"
final_arp='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ostrel Kov'
final_data() {
  echo "  protect list entries in VnUser.db: $(python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("select count(*) from ProcessProtectList").fetchone()[0])' "$KOV_DATA_DIR/VnUser.db")"
  echo "  file monitor level (item 10 of 0x4002): $(run_suite VnCfgTool.exe get Kov 0x4002 10 | tr -d '\r')"
  echo "  quarantined files: $(find "$KOV_DATA_DIR/Quarantine" -type f | wc -l)"
  echo "  KOV.INI, Language.ini, KovEngine.ini: $(cd "$KOV_DATA_DIR" && ls KOV.INI Language.ini KovEngine.ini 2>/dev/null | tr '\n' ' ')"
}
echo "the user's data before the upgrade:"
final_data | tee "$KOV_DATA_DIR/../kov-before-upgrade.txt"
printf 'an older program' > "$KOV_INSTALL_DIR/KovTrustCfg.exe"
echo "made KovTrustCfg.exe an older program ($(stat -c %s "$KOV_INSTALL_DIR/KovTrustCfg.exe") bytes) to see it replaced"

final_rc=0
"$KOV_SCRIPTS/wine-run.sh" "$final_setup" /S || final_rc=$?
echo "KovSetup-x86_64.exe /S over the installed suite ended with exit code $final_rc"
echo "  KovTrustCfg.exe is $(stat -c %s "$KOV_INSTALL_DIR/KovTrustCfg.exe") bytes again"
echo "  $(run_suite KovModuleHost.exe State | tr -d '\r' | grep 'service VnKovGuard')"
echo "the user's data after the upgrade:"
final_data | tee "$KOV_DATA_DIR/../kov-after-upgrade.txt"
final_kept=1
cmp -s "$KOV_DATA_DIR/../kov-before-upgrade.txt" "$KOV_DATA_DIR/../kov-after-upgrade.txt" || final_kept=0
rm -f "$KOV_DATA_DIR/../kov-before-upgrade.txt" "$KOV_DATA_DIR/../kov-after-upgrade.txt"

echo "uninstalling silently (the uninstaller's /S):"
final_un_rc=0
bash "$KOV_ROOT/installer/run-uninstaller.sh" || final_un_rc=$?
echo "  the uninstaller ended with exit code $final_un_rc"
echo "left in $KOV_INSTALL_WIN: $(cd "$KOV_INSTALL_DIR" 2>/dev/null && find . -type f -printf '%P ' | sort || echo nothing)"
echo "left in $KOV_DATA_WIN: $(cd "$KOV_DATA_DIR" 2>/dev/null && find . -type f -printf '%P ' | sort || echo nothing)"
final_left_programs="$(cd "$KOV_INSTALL_DIR" 2>/dev/null && find . -type f \( -name '*.exe' -o -name '*.dll' \) | wc -l || echo 0)"
echo "  programs and libraries left: $final_left_programs"
"$KOV_WINE" reg query 'HKLM\SOFTWARE\Ostrel\Kov' </dev/null >/dev/null 2>&1 && final_key=present || final_key=removed
"$KOV_WINE" reg query "$final_arp" </dev/null >/dev/null 2>&1 && final_entry=present || final_entry=removed
echo "  product key $final_key, Add/Remove entry $final_entry"
echo "  $("$KOV_SCRIPTS/wine-run.sh" "$KOV_BIN/KovModuleHost.exe" State | tr -d '\r' | grep 'service VnKovGuard')"
if [[ $final_rc -ne 0 || $final_kept -ne 1 || $final_un_rc -ne 0 || $final_left_programs -ne 0 ||
      $final_key != removed || $final_entry != removed || ! -f "$KOV_DATA_DIR/VnUser.db" ||
      ! -f "$KOV_DATA_DIR/VnConfig.cfg" ]]; then
  echo "the upgrade did not keep the user's data, or the uninstaller left the suite behind" >&2
  exit 1
fi
echo "the suite was upgraded with the user's data kept and removed, leaving only the user's data"
unset -f final_data
