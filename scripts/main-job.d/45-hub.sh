# Step: the communication hub: messages of the suite's modules seen by the hub monitor
# The hub monitor joins the hub under the monitor service's name; then the
# settings panel's "settings changed" (219, to every client) and the Notes
# scanner's "scan started" (505, to KOVGUARDD.EXE) are sent through the hub,
# as those modules send them, and the monitor's record is shown.
hub_log="$KOV_DATA_DIR/HubMonitor.log"
rm -f "$hub_log"
run_suite HubMonitor.exe KovGuardD.exe --count 2 --seconds 60 --out "$KOV_DATA_WIN\\HubMonitor.log" >/dev/null &
hub_monitor=$!
run_suite HubSend.exe --wait-for KovGuardD.exe 30
run_suite HubSend.exe --from KovPanel.exe '*' 219 --words 0x20 0x20
run_suite HubSend.exe --from VnNotes KOVGUARDD.EXE 505 --scan-notice "$KOV_INSTALL_WIN\\nlnotes.exe"
hub_status=0
wait "$hub_monitor" || hub_status=$?
echo "the hub monitor (joined as KovGuardD.exe) recorded:"
tr -d '\r' < "$hub_log" | sed 's/^/  /'
if [[ $hub_status -ne 0 ]]; then
  echo "the hub monitor did not receive both messages (exit code $hub_status)" >&2
  false
fi
