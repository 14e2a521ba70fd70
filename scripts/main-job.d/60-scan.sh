# Step: scan a sample folder through the scan middle layer over a real clamd, show the results and the log records
# A project-local clamd loads the suite's signature database (installed as
# "Signatures" beside the programs); KovEngine.ini tells the middle layer its
# port. The samples are made here: a clean file, the EICAR test file, a file
# of the cleanable test family and EICAR inside a zip archive. KovScan.exe
# cleans what it can and deletes what it cannot; VnLogView.exe prints the
# records VnLog.dll wrote.
rm -rf "$KOV_INSTALL_DIR/Signatures" && cp -r "$KOV_ROOT/suite/signatures" "$KOV_INSTALL_DIR/Signatures"
clamd_state="$KOV_CACHE/clamd-main-job"
clamd_port="$("$KOV_SCRIPTS/clamd.sh" start "$clamd_state" "$KOV_INSTALL_DIR/Signatures")"
echo "clamd listens on 127.0.0.1:$clamd_port (pid $(cat "$clamd_state/pid")), signatures from $KOV_INSTALL_WIN\\Signatures"
printf '[Engine]\r\nHost=127.0.0.1\r\nPort=%s\r\nSignatures=%s\\Signatures\r\nQuarantine=%s\\Quarantine\r\n' \
  "$clamd_port" "$KOV_INSTALL_WIN" "$KOV_DATA_WIN" > "$KOV_DATA_DIR/KovEngine.ini"

samples="$KOV_DATA_DIR/Samples"
rm -rf "$samples" "$KOV_DATA_DIR/VnLog.txt" && mkdir -p "$samples"
python3 - "$samples" <<'PY'
import sys, zipfile
folder = sys.argv[1]
eicar = b"X5O!P%@AP[4\\PZX54(P^)7CC)7}$" + b"EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*"
open(f"{folder}/clean.txt", "wb").write(b"nothing to see here\r\n")
open(f"{folder}/eicar.com", "wb").write(eicar)
open(f"{folder}/cleanable.exe", "wb").write(
    b"MZ program start|" + b"<<KOV-TEST-" + b"CLEANABLE-PAYLOAD>> harm <<KOV-TEST-" + b"CLEANABLE-END>>" + b"|program end")
with zipfile.ZipFile(f"{folder}/eicar.zip", "w") as z:
    z.writestr("inner/eicar.com", eicar)
PY
echo "samples in $KOV_DATA_WIN\\Samples: $(cd "$samples" && ls | tr '\n' ' ')"
scan_status=0
run_suite KovScan.exe /action=clean /killfail=delete "$KOV_DATA_WIN\\Samples" || scan_status=$?
echo "KovScan.exe exit code $scan_status (1 = viruses found)"
echo "left in the sample folder: $(cd "$samples" && ls | tr '\n' ' ')"
echo "cleanable.exe now holds: $(cat "$samples/cleanable.exe")"
echo "quarantine folder: $(ls "$KOV_DATA_DIR/Quarantine" | wc -l) files"
run_suite VnLogView.exe
"$KOV_SCRIPTS/clamd.sh" stop "$clamd_state"
[[ $scan_status -eq 1 && ! -e "$samples/eicar.com" && -e "$samples/clean.txt" ]]
