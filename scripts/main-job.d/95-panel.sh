# Step: a user changes the file monitor's settings in the settings panel
# KovPanel.exe opens the panel on the file monitor page while the hub monitor
# listens under the monitor service's name; PanelDriver.exe moves the level
# slider to high, turns over the sound alarm check box and presses OK through
# window messages, as a user's clicks would. VnCfgTool shows the items before
# and after; the hub monitor shows the settings-changed message 219.
printf '[INSTALLED]\r\nMONFILE=1\r\nMONMAIL=1\r\nMONWEB=1\r\n' > "$KOV_DATA_DIR/kov.ini"
echo "wrote kov.ini: the file, mail and web monitors are installed"
panel_items() {
  echo "  level of the file monitor (item 10 of 0x4002): $(run_suite VnCfgTool.exe get Kov 0x4002 10 | tr -d '\r')"
  echo "  sound alarm (item 103 of 0x4002,2): $(run_suite VnCfgTool.exe get Kov 0x4002,2 103 | tr -d '\r')"
  echo "  all other files (switch 9 of 0x4002,2,1,0x1001): $(run_suite VnCfgTool.exe get Kov 0x4002,2,1,0x1001 9 | tr -d '\r')"
  echo "  ELF files (switch 24 of 0x4002,2,1,0x1001): $(run_suite VnCfgTool.exe get Kov 0x4002,2,1,0x1001 24 | tr -d '\r')"
}
echo "before:"
panel_items

panel_log="$KOV_DATA_DIR/PanelHub.log"
rm -f "$panel_log"
run_suite HubMonitor.exe KovGuardD.exe --stop-on 219 --seconds 60 --out "$KOV_DATA_WIN\\PanelHub.log" >/dev/null &
panel_monitor=$!
run_suite HubSend.exe --wait-for KovGuardD.exe 30
run_suite KovPanel.exe 1 &
panel_host=$!
panel_driven=0
run_suite PanelDriver.exe 60 slider 1021 1 click 1066 click 1233 | sed 's/\r$//; s/^/  driver: /' || panel_driven=$?
if [[ $panel_driven -ne 0 ]]; then
  # The panel closes as cancelled when the hub tells it so.
  run_suite HubSend.exe --send KovPanel.exe 100 >/dev/null || true
fi
panel_result=0
wait "$panel_host" || panel_result=$?
echo "KovPanel.exe ended with $panel_result (1: OK)"
panel_status=0
wait "$panel_monitor" || panel_status=$?
echo "after:"
panel_items
echo "the hub monitor (joined as KovGuardD.exe) recorded:"
tr -d '\r' < "$panel_log" | sed 's/^/  /'
unset -f panel_items
if [[ $panel_driven -ne 0 || $panel_result -ne 1 || $panel_status -ne 0 ]]; then
  echo "the panel did not store and announce the change" >&2
  false
fi
