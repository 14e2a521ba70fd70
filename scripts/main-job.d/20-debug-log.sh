# Step: watch the debug log in the debug viewer
# Starts the debug viewer KovDebugView.exe, has KovLogSend.exe write one line
# through the suite's debug log (KOV.INI of step 10 sends it to the log file
# and the viewer), and shows the line in both places. The viewer stops itself
# after that one line.
debuglog_viewer_out="$(mktemp)"
debuglog_message="Hello from the main job at $(date -u +%H:%M:%S) UTC"
debuglog_file="$KOV_INSTALL_DIR/KovLogSend.exe.log"
rm -f "$debuglog_file"

run_suite KovDebugView.exe -n 1 -t 60 >"$debuglog_viewer_out" 2>&1 &
debuglog_viewer_job=$!
echo "started the debug viewer KovDebugView.exe; it shows every debug log line of the suite while it runs"

run_suite KovLogSend.exe -w 30 "$debuglog_message" | sed 's/^/  /'
echo "KovLogSend.exe wrote one line through the suite's debug log"

debuglog_viewer_rc=0
wait "$debuglog_viewer_job" || debuglog_viewer_rc=$?
if [[ $debuglog_viewer_rc -ne 0 ]]; then
  run_suite KovDebugView.exe -stop >/dev/null 2>&1 || true
fi
echo "the debug viewer printed:"
sed 's/^/  /; s/\r$//' "$debuglog_viewer_out"
rm -f "$debuglog_viewer_out"
echo "the log file $KOV_INSTALL_WIN\\KovLogSend.exe.log holds:"
if [[ -f "$debuglog_file" ]]; then sed 's/^/  /; s/\r$//' "$debuglog_file"; fi

if [[ $debuglog_viewer_rc -ne 0 ]] || ! grep -q "$debuglog_message" "$debuglog_file" 2>/dev/null; then
  echo "the line did not arrive in both the debug viewer and the log file" >&2
  exit 1
fi
echo "the line arrived in the debug viewer and in the log file"
