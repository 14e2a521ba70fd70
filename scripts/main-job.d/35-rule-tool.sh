# Step: show the installed rule databases through the rule tool
# KovPolicyTool.exe loads KovPolicy.dll by name, as the suite's modules do, and
# prints what the behaviour monitor would receive from the two rule databases:
# first a summary, then a few of the records themselves, one a line.
if [[ ! -f "$KOV_INSTALL_DIR/VnMon.db" || ! -f "$KOV_DATA_DIR/VnUser.db" ]]; then
  echo "the rule databases VnMon.db and VnUser.db are not installed: nothing to show"
else
  echo "summary of VnMon.db (install folder) and VnUser.db (data folder):"
  run_suite KovPolicyTool.exe --summary | sed 's/\r$//; s/^/  /'
  echo "the process filters of the monitor's drivers and the watched mail ports, one record a line:"
  run_suite KovPolicyTool.exe filter ports | sed 's/\r$//; s/^/  /'
  ruletool_api_rules="$(run_suite KovPolicyTool.exe rules --level 2 | sed 's/\r$//' | grep '^api ' || true)"
  echo "the first 5 of the $(printf '%s\n' "$ruletool_api_rules" | grep -c '^api ' || true) API rules at security level 2:"
  printf '%s\n' "$ruletool_api_rules" | sed -n '1,5s/^/  /p'
  unset ruletool_api_rules
fi
