# Step: install the suite with its setup program, silently, as an administrator's deployment does
# KovSetup-x86_64.exe /S installs every component into C:\Program Files\Ostrel\Kov:
# programs, languages, skins, signatures, rule databases, the default
# configuration, the product key, the data folder, Start menu shortcuts and the
# Add/Remove Programs entry; it registers the Office plug-in and installs and
# starts the monitor service through KovGuard.dll. Then shows what is there and
# writes KOV.INI with logging on. The later steps play the monitor service's
# part on the hub themselves, so the service is stopped at the end (step 50
# drives it through KovGuard.dll).
install_setup="$KOV_BIN/../installer/KovSetup-x86_64.exe"
if [[ ! -f "$install_setup" ]]; then
  echo "the build made no setup program KovSetup-x86_64.exe (is makensis installed?)" >&2
  exit 1
fi
install_rc=0
"$KOV_SCRIPTS/wine-run.sh" "$install_setup" /S /LANG=Chinese || install_rc=$?
echo "KovSetup-x86_64.exe /S ended with exit code $install_rc"
[[ $install_rc -eq 0 ]] || exit 1

install_reg() {  # the values of a key, one a line
  "$KOV_WINE" reg query "$1" </dev/null 2>/dev/null | tr -d '\r' | grep REG_ | sed 's/^ */  /'
}
echo "installed in $KOV_INSTALL_WIN: $(cd "$KOV_INSTALL_DIR" && ls *.exe | wc -l) programs, $(cd "$KOV_INSTALL_DIR" && ls *.dll | wc -l) libraries; folders $(cd "$KOV_INSTALL_DIR" && find . -mindepth 1 -maxdepth 1 -type d -printf '%f ')"
echo "  the rule databases and their sources: $(cd "$KOV_INSTALL_DIR" && ls VnMon.db* UpVn*.dat VnUser.db1 | tr '\n' ' ')"
echo "the data folder $KOV_DATA_WIN holds: $(cd "$KOV_DATA_DIR" && find . -mindepth 1 -printf '%P ' | sort)"
echo "  Language.ini: $(tr -d '\r' < "$KOV_DATA_DIR/Language.ini" | grep = | tr '\n' ' ')"
echo "  kov.ini: $(tr -d '\r' < "$KOV_DATA_DIR/kov.ini" | grep = | tr '\n' ' ')"
echo "HKLM\\SOFTWARE\\Ostrel\\Kov:"
install_reg 'HKLM\SOFTWARE\Ostrel\Kov'
echo "the Add/Remove Programs entry (HKLM\\...\\Uninstall\\Ostrel Kov):"
install_reg 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ostrel Kov'
echo "the Office plug-in's class:"
install_reg 'HKCR\CLSID\{B3A8E1D7-6C2F-4E95-A0D4-9F7B2C5E1A63}\InprocServer32'
echo "Start menu: $(ls "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Ostrel Kov" | tr '\n' ' ')"
install_state="$(run_suite KovModuleHost.exe State | tr -d '\r')"
echo "the monitor service, through KovModuleHost.exe:"
sed 's/^/  /' <<<"$install_state"
if ! grep -q 'service VnKovGuard *running' <<<"$install_state" ||
   ! "$KOV_WINE" reg query 'HKCR\CLSID\{B3A8E1D7-6C2F-4E95-A0D4-9F7B2C5E1A63}' </dev/null >/dev/null 2>&1; then
  echo "the setup program did not start the monitor service or register the Office plug-in" >&2
  exit 1
fi
run_suite KovModuleHost.exe SetProductFile "$KOV_INSTALL_WIN\\Kovguardd.exe" ModuleStop State |
  tr -d '\r' | grep 'service VnKovGuard' | sed 's/^ */stopped the monitor service for the next steps: /' || true

# Debug log: every level, every category, to the log file and the debug viewer.
printf '[DEBUG]\r\nLEVEL=0xFF\r\nLOG=0xFFFFFFFF\r\nOUTPUT=5\r\nLOGSIZE=512\r\n' > "$KOV_DATA_DIR/KOV.INI"
echo "wrote KOV.INI: debug logging on (all levels) to log files and the debug viewer"
unset install_setup install_rc install_state
unset -f install_reg
