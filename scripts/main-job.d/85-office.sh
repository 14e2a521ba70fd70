# Step: the Office plug-in: registered with regsvr32, found by an Office-like host through its category, documents scanned
# regsvr32 registers VnDocGuard.dll (class, ProgID, type library, category
# CATID_MSOfficeAntiVirus). OfficeScanHost.exe then does what Office does
# before it opens a document: it lists the scanners of the category, creates
# each with CoCreateInstance and calls IOfficeAntiVirus::Scan. The plug-in
# follows the configuration's VirusAction (set here to 1, clean, with
# KillFailAction 2, delete, so that nobody has to answer a dialog). The hub
# monitor, joined under the monitor service's name, hears "scan begins" (505)
# and "scan ends" (506); VnLogView.exe shows the records; regsvr32 /u removes
# the class again.
rm -rf "$KOV_INSTALL_DIR/Signatures" && cp -r "$KOV_ROOT/suite/signatures" "$KOV_INSTALL_DIR/Signatures"
rm -rf "$KOV_INSTALL_DIR/LANGUAGE" && cp -r "$KOV_BIN/LANGUAGE" "$KOV_INSTALL_DIR/LANGUAGE"
clamd_state="$KOV_CACHE/clamd-main-job"
clamd_port="$("$KOV_SCRIPTS/clamd.sh" start "$clamd_state" "$KOV_INSTALL_DIR/Signatures")"
echo "clamd listens on 127.0.0.1:$clamd_port"
printf '[Engine]\r\nHost=127.0.0.1\r\nPort=%s\r\nSignatures=%s\\Signatures\r\nQuarantine=%s\\Quarantine\r\n' \
  "$clamd_port" "$KOV_INSTALL_WIN" "$KOV_DATA_WIN" > "$KOV_DATA_DIR/KovEngine.ini"

cfg="$KOV_DATA_WIN\\VnConfig.cfg"
run_suite VnCfgTool.exe set "$cfg" 0x400E 10 int 1 >/dev/null
run_suite VnCfgTool.exe set "$cfg" 0x400E 11 int 2 >/dev/null
echo "Office plug-in settings: VirusAction $(run_suite VnCfgTool.exe get Kov 0x400E 10 | tr -d '\r'), KillFailAction $(run_suite VnCfgTool.exe get Kov 0x400E 11 | tr -d '\r')"

regsvr_status=0
"$KOV_WINE" regsvr32 /s "$KOV_INSTALL_WIN\\VnDocGuard.dll" </dev/null >/dev/null 2>&1 || regsvr_status=$?
echo "regsvr32 VnDocGuard.dll: exit code $regsvr_status"
"$KOV_WINE" reg query 'HKCR\CLSID\{B3A8E1D7-6C2F-4E95-A0D4-9F7B2C5E1A63}\InprocServer32' </dev/null 2>/dev/null |
  tr -d '\r' | grep -v '^ *$' | sed 's/^ */  /'

documents="$KOV_DATA_DIR/Documents"
rm -rf "$documents" "$KOV_DATA_DIR/VnLog.txt" && mkdir -p "$documents"
python3 - "$documents" <<'PY'
import sys
folder = sys.argv[1]
eicar = b"X5O!P%@AP[4\\PZX54(P^)7CC)7}$" + b"EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*"
open(f"{folder}/clean.doc", "wb").write(b"a clean document\r\n")
open(f"{folder}/infected.doc", "wb").write(eicar)
open(f"{folder}/cleanable.doc", "wb").write(
    b"document start|" + b"<<KOV-TEST-" + b"CLEANABLE-PAYLOAD>> harm <<KOV-TEST-" + b"CLEANABLE-END>>" + b"|document end")
PY
echo "documents in $KOV_DATA_WIN\\Documents: $(cd "$documents" && ls | tr '\n' ' ')"

hub_log="$KOV_DATA_DIR/HubMonitor-office.log"
rm -f "$hub_log"
run_suite HubMonitor.exe KovGuardD.exe --count 6 --seconds 120 --out "$KOV_DATA_WIN\\HubMonitor-office.log" >/dev/null &
hub_monitor=$!
run_suite HubSend.exe --wait-for KovGuardD.exe 30
host_status=0
run_suite OfficeScanHost.exe "$KOV_DATA_WIN\\Documents\\clean.doc" "$KOV_DATA_WIN\\Documents\\infected.doc" \
  "$KOV_DATA_WIN\\Documents\\cleanable.doc" || host_status=$?
echo "OfficeScanHost.exe exit code $host_status (1 = a scanner found a virus)"
hub_status=0
wait "$hub_monitor" || hub_status=$?
echo "the hub monitor (joined as KovGuardD.exe) heard:"
tr -d '\r' < "$hub_log" | sed 's/^/  /'
echo "left in the documents folder: $(cd "$documents" && ls | tr '\n' ' ')"
echo "cleanable.doc now holds: $(cat "$documents/cleanable.doc")"

echo "an embedded Office instance (/Embedding at the end of its command line) scans nothing:"
python3 -c 'import sys; open(sys.argv[1], "ab").write(b"X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*")' \
  "$documents/eicar-embedded.doc"
embedded_status=0
run_suite OfficeScanHost.exe /embedded "$KOV_DATA_WIN\\Documents\\eicar-embedded.doc" || embedded_status=$?
echo "  exit code $embedded_status; eicar-embedded.doc is $([[ -e "$documents/eicar-embedded.doc" ]] && echo kept || echo gone)"

run_suite VnLogView.exe

unreg_status=0
"$KOV_WINE" regsvr32 /s /u "$KOV_INSTALL_WIN\\VnDocGuard.dll" </dev/null >/dev/null 2>&1 || unreg_status=$?
class_left=no
"$KOV_WINE" reg query 'HKCR\CLSID\{B3A8E1D7-6C2F-4E95-A0D4-9F7B2C5E1A63}' </dev/null >/dev/null 2>&1 && class_left=yes
echo "regsvr32 /u VnDocGuard.dll: exit code $unreg_status, class key left: $class_left"
"$KOV_SCRIPTS/clamd.sh" stop "$clamd_state"
[[ $regsvr_status -eq 0 && $host_status -eq 1 && $hub_status -eq 0 && $unreg_status -eq 0 && $class_left == no &&
   -e "$documents/clean.doc" && ! -e "$documents/infected.doc" && $embedded_status -eq 0 &&
   -e "$documents/eicar-embedded.doc" ]]
