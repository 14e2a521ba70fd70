# Step: a screen-saver scan by KovIdle.exe through KovPageW.dll; a second copy exits; hub message 100 stops a scan
# The screen-saver scan settings (node 0x4015,2) are set to scan a sample
# folder (item 53 = 0x20: the targets of item 54) and to clean viruses (item
# 10 = 1), delete what cannot be cleaned (11 = 2) and leave a file alone when
# no copy can be kept (109 = 3). KovIdle.exe hands the targets to KovPageW.dll,
# which scans them over the project-local clamd and asks KovIdle.exe for each
# decision. Then a long scan runs: a second KovIdle.exe exits at once, and hub
# message 100 to "Kovidle.exe" stops the first.
rm -rf "$KOV_INSTALL_DIR/Signatures" && cp -r "$KOV_ROOT/suite/signatures" "$KOV_INSTALL_DIR/Signatures"
idle_clamd="$KOV_CACHE/clamd-main-job-idle"
idle_port="$("$KOV_SCRIPTS/clamd.sh" start "$idle_clamd" "$KOV_INSTALL_DIR/Signatures")"
echo "clamd listens on 127.0.0.1:$idle_port (pid $(cat "$idle_clamd/pid"))"
printf '[Engine]\r\nHost=127.0.0.1\r\nPort=%s\r\nSignatures=%s\\Signatures\r\nQuarantine=%s\\Quarantine\r\n' \
  "$idle_port" "$KOV_INSTALL_WIN" "$KOV_DATA_WIN" > "$KOV_DATA_DIR/KovEngine.ini"

idle_samples="$KOV_DATA_DIR/IdleSamples"
idle_many="$KOV_DATA_DIR/IdleMany"
rm -rf "$idle_samples" "$idle_many" && mkdir -p "$idle_samples" "$idle_many"
python3 - "$idle_samples" "$idle_many" <<'PY'
import sys
folder, many = sys.argv[1], sys.argv[2]
eicar = b"X5O!P%@AP[4\\PZX54(P^)7CC)7}$" + b"EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*"
open(f"{folder}/clean.txt", "wb").write(b"nothing to see here\r\n")
open(f"{folder}/eicar.com", "wb").write(eicar)
open(f"{folder}/cleanable.exe", "wb").write(
    b"MZ program start|" + b"<<KOV-TEST-" + b"CLEANABLE-PAYLOAD>> harm <<KOV-TEST-" + b"CLEANABLE-END>>" + b"|program end")
for i in range(3000):
    open(f"{many}/file{i:04}.txt", "wb").write(b"plain text %d\r\n" % i)
PY
echo "samples in $KOV_DATA_WIN\\IdleSamples: $(cd "$idle_samples" && ls | tr '\n' ' ')"

idle_cfg="$KOV_DATA_WIN\\VnConfig.cfg"
idle_set() { run_suite VnCfgTool.exe set "$idle_cfg" 0x4015,2 "$@" >/dev/null; }
idle_set 53 int 0x20
idle_set 54 text "$KOV_DATA_WIN\\IdleSamples"
idle_set 10 int 1
idle_set 11 int 2
idle_set 109 int 3
echo "screen-saver scan settings: 53 = 0x20, 54 = \"$KOV_DATA_WIN\\IdleSamples\", 10 = 1 (clean), 11 = 2 (delete), 109 = 3 (ignore)"

idle_log="$KOV_INSTALL_DIR/KovIdle.exe.log"
rm -f "$idle_log"
idle_rc=0
run_suite KovIdle.exe -ScreenSaver || idle_rc=$?
echo "KovIdle.exe -ScreenSaver ended with exit code $idle_rc; its log:"
tr -d '\r' < "$idle_log" | sed -E 's/^.*(\[[A-Z]+\])/\1/; s/^/  /' || true
echo "left in the sample folder: $(cd "$idle_samples" && ls | tr '\n' ' ')"
echo "cleanable.exe now holds: $(cat "$idle_samples/cleanable.exe")"
idle_ok=1
[[ $idle_rc -eq 0 && ! -e "$idle_samples/eicar.com" && -e "$idle_samples/clean.txt" ]] || idle_ok=0
grep -q "program start||program end" "$idle_samples/cleanable.exe" || idle_ok=0
grep -q "CKovIdlerScan::Scan() detect scan end, exiting" "$idle_log" || idle_ok=0

# A long scan: 3000 files.
idle_set 54 text "$KOV_DATA_WIN\\IdleMany"
rm -f "$idle_log"
run_suite KovIdle.exe -ScreenSaver &
idle_first=$!
for _ in $(seq 1 600); do
  grep -q "CKovIdlerScan ScanStart" "$idle_log" 2>/dev/null && break
  sleep 0.1
done
run_suite HubSend.exe --wait-for Kovidle.exe 30 || idle_ok=0
echo "the first KovIdle.exe scans $KOV_DATA_WIN\\IdleMany (3000 files); a second one starts:"
idle_second_rc=0
run_suite KovIdle.exe -ScreenSaver || idle_second_rc=$?
echo "  the second one ended with exit code $idle_second_rc and logged:"
grep -a "detect another screensaver scanner runing" "$idle_log" | tr -d '\r' | sed -E 's/^.*(\[[A-Z]+\])/    \1/' || true
grep -aq "detect another screensaver scanner runing" "$idle_log" || idle_ok=0
echo "hub message 100 to Kovidle.exe:"
run_suite HubSend.exe Kovidle.exe 100 --text "stop" || idle_ok=0
idle_first_rc=0
wait "$idle_first" || idle_first_rc=$?
echo "the first KovIdle.exe ended with exit code $idle_first_rc; the lines of its stop:"
grep -a -E "IOCNotifyMessage|KovPageW scan end|ScanEnd|detect scan end|outer WinMain" "$idle_log" | tr -d '\r' |
  sed -E 's/^.*(\[[A-Z]+\])/  \1/' || true
grep -aq "IOCNotifyMessage() time to exit" "$idle_log" || idle_ok=0
grep -aq "KovPageW scan end: .*stopped" "$idle_log" || idle_ok=0
"$KOV_SCRIPTS/clamd.sh" stop "$idle_clamd"
if [[ $idle_ok -ne 1 ]]; then
  echo "the idle scans did not go as expected" >&2
  false
fi
echo "the screen-saver scan handled the samples; the second copy exited; message 100 stopped the long scan"
