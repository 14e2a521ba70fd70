# Step: install the suite into the Wine prefix
# Copies the programs and libraries into the install folder, registers the
# product under HKLM\SOFTWARE\Ostrel\Kov and writes KOV.INI with logging on.
mkdir -p "$KOV_INSTALL_DIR" "$KOV_DATA_DIR"
copied=0
for f in "$KOV_BIN"/*.exe "$KOV_BIN"/*.dll; do
  [[ -e "$f" ]] || continue
  case "$(basename "$f")" in *_tests.exe|crash_probe.exe|*_bench.exe) continue ;; esac
  cp -f "$f" "$KOV_INSTALL_DIR/"
  copied=$((copied + 1))
done
echo "copied $copied programs and libraries to $KOV_INSTALL_WIN"

"$KOV_WINE" reg add 'HKLM\SOFTWARE\Ostrel\Kov' /v installpath /t REG_SZ /d "$KOV_INSTALL_WIN" /f >/dev/null 2>&1 </dev/null
"$KOV_WINE" reg add 'HKLM\SOFTWARE\Ostrel\Kov' /v datapath /t REG_SZ /d "$KOV_DATA_WIN" /f >/dev/null 2>&1 </dev/null
echo "registered the suite: installpath = $KOV_INSTALL_WIN, datapath = $KOV_DATA_WIN"

# Debug log: every level, every category, to the log file and the debug viewer.
printf '[DEBUG]\r\nLEVEL=0xFF\r\nLOG=0xFFFFFFFF\r\nOUTPUT=5\r\nLOGSIZE=512\r\n' > "$KOV_DATA_DIR/KOV.INI"
echo "wrote KOV.INI: debug logging on (all levels) to log files and the debug viewer"
