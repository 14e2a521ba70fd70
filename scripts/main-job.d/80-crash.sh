# Step: a deliberate crash reaches the alert program Herald.exe
# KovCrashDemo.exe carries the idle scanner's crash reporter and crashes on
# purpose; it answers its own message box with OK (no user here). The reporter
# writes a minidump and a text report into the crash folder and, because the
# configuration names a report address (item 130 of node 0xFFFFFFFF,2,3),
# hands both to Herald.exe through a UTF-16 INI file. Herald.exe logs what it
# read and shows its alert window, which this step then closes.
crash_url="https://reports.ostrel.example/kov"
run_suite VnCfgTool.exe set "$KOV_DATA_WIN\\VnConfig.cfg" 0xFFFFFFFF,2,3 130 text "$crash_url" >/dev/null
echo "set the crash report address (item 130 of node 0xFFFFFFFF,2,3) to $crash_url"

crash_base="$KOV_DATA_DIR/KovCrash"
crash_herald_log="$KOV_INSTALL_DIR/Herald.exe.log"
crash_temp="$(ls -d "$WINEPREFIX"/drive_c/users/*/Temp 2>/dev/null | grep -v /Public/ | head -n 1)"
rm -f "$crash_base.log" "$crash_base.mdmp" "$crash_herald_log" "$crash_temp"/Kov*.tmp

crash_rc=0
run_suite KovCrashDemo.exe --answer ok | sed 's/^/  /' || crash_rc=$?
printf 'KovCrashDemo.exe crashed with an access violation and pressed OK in its message box; exit code %d (the low byte of 0xC0000005)\n' "$crash_rc"

# Herald.exe starts on its own after the crash: wait for its log line.
for _ in $(seq 1 1200); do
  grep -q "Herald.exe read" "$crash_herald_log" 2>/dev/null && break
  sleep 0.1
done

echo "the report $KOV_DATA_WIN\\KovCrash.log begins with:"
if [[ -f "$crash_base.log" ]]; then
  sed -n '1,/^SegCs/p' "$crash_base.log" | sed 's/^/  /; s/\r$//'
  grep -a -A6 '^Module Information' "$crash_base.log" | sed 's/^/  /; s/\r$//'
fi
if [[ -f "$crash_base.mdmp" ]]; then
  echo "the minidump $KOV_DATA_WIN\\KovCrash.mdmp: $(stat -c %s "$crash_base.mdmp") bytes, signature $(head -c 4 "$crash_base.mdmp")"
fi
crash_handoff="$(ls "$crash_temp"/Kov*.tmp 2>/dev/null | head -n 1)"
if [[ -n "$crash_handoff" ]]; then
  echo "the hand-off file $(basename "$crash_handoff") (UTF-16LE with a byte-order mark, shown here as UTF-8):"
  iconv -f UTF-16 -t UTF-8 "$crash_handoff" | sed 's/^/  /; s/\r$//'
fi
echo "Herald.exe logged:"
sed 's/^/  /; s/\r$//' "$crash_herald_log" 2>/dev/null || true

crash_closed=0
run_suite Herald.exe -close >/dev/null 2>&1 || crash_closed=$?
echo "closed $crash_closed Herald.exe alert window(s)"

if [[ ! -s "$crash_base.log" || ! -s "$crash_base.mdmp" || -z "$crash_handoff" || $crash_closed -lt 1 ]] ||
   ! grep -q "Herald.exe read .*2 file(s), report address $crash_url" "$crash_herald_log"; then
  echo "the crash did not reach Herald.exe with its report and dump" >&2
  exit 1
fi
echo "the crash reached Herald.exe with the report and the dump"
