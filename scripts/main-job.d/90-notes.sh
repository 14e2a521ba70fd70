# Step: scan a sample Notes mailbox with NoteSift.dll as the Notes monitor does, show the mailbox after the scan, the attached report, the daily logs and the hub messages
# KovMailbox.exe makes a mailbox of the Notes library stand-in (nnotes.dll)
# with four mails: a clean one, one with a cleanable attachment, one whose
# attachment cannot be cleaned (it is deleted and comes back as "name.txt"
# with the notice text) and one with EICAR inside a zip. KovNotesMonitor.exe
# loads NoteSift.dll and calls Init, ScanNote per mail and Cleanup; it runs
# under code page 936, the scanner's texts are Chinese. A hub monitor joined
# as the monitor service hears the scan start and end messages 505 and 506.
notes_dir="$KOV_DATA_DIR/NotesSamples"
rm -rf "$notes_dir" && mkdir -p "$notes_dir"
python3 - "$notes_dir" <<'PY'
import sys, zipfile
folder = sys.argv[1]
eicar = b"X5O!P%@AP[4\\PZX54(P^)7CC)7}$" + b"EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*"
open(f"{folder}/minutes.txt", "wb").write(b"minutes of the meeting\r\n")
open(f"{folder}/tool.exe", "wb").write(
    b"MZ program start|" + b"<<KOV-TEST-" + b"CLEANABLE-PAYLOAD>> harm <<KOV-TEST-" + b"CLEANABLE-END>>" + b"|program end")
open(f"{folder}/a.doc", "wb").write(eicar)
with zipfile.ZipFile(f"{folder}/pack.zip", "w") as z:
    z.writestr("inner/eicar.com", eicar)
PY
# The scanner's settings: clean, delete what cannot be cleaned, no backup prompt.
cfg="$KOV_DATA_WIN\\VnConfig.cfg"
run_suite VnCfgTool.exe set "$cfg" 0x400D 10 int 1 >/dev/null
run_suite VnCfgTool.exe set "$cfg" 0x400D 11 int 2 >/dev/null
run_suite VnCfgTool.exe set "$cfg" 0x400D 109 int 3 >/dev/null
if ! grep -q '^viruslibtag=kov' "$KOV_INSTALL_DIR/VLTag.ini" 2>/dev/null; then
  echo "the setup program left no signatures' tag in $KOV_INSTALL_WIN\\VLTag.ini" >&2
  exit 1
fi
echo "the signatures' tag (VLTag.ini, written by the setup program): viruslibtag=kov"
windows_dir="$WINEPREFIX/drive_c/windows"
printf '[debug]\r\nlog=1\r\n' > "$windows_dir/Kov.ini"
echo "settings: item 10 = 1 (clean), 11 = 2 (delete when cleaning fails), 109 = 3; daily logs on (C:\\windows\\Kov.ini)"

clamd_state="$KOV_CACHE/clamd-notes-job"
clamd_port="$("$KOV_SCRIPTS/clamd.sh" start "$clamd_state" "$KOV_INSTALL_DIR/Signatures")"
printf '[Engine]\r\nHost=127.0.0.1\r\nPort=%s\r\nSignatures=%s\\Signatures\r\nQuarantine=%s\\Quarantine\r\n' \
  "$clamd_port" "$KOV_INSTALL_WIN" "$KOV_DATA_WIN" > "$KOV_DATA_DIR/KovEngine.ini"
echo "clamd listens on 127.0.0.1:$clamd_port"

mailbox="$KOV_DATA_WIN\\NotesSamples\\mail.kmb"
samples="$KOV_DATA_WIN\\NotesSamples"
gbk() { sed 's/\r$//' | iconv -f GBK -t UTF-8 -c | sed 's/^/  /'; }
run_suite KovMailbox.exe add "$mailbox" "/subject=Minutes" "/from=CN=Ann Lee/O=Ostrel" "/to=CN=Bo Chen/O=Ostrel" "$samples\\minutes.txt" | gbk
run_suite KovMailbox.exe add "$mailbox" "/subject=New tool" "/from=CN=Ann Lee/O=Ostrel" "/to=CN=Bo Chen/O=Ostrel" "$samples\\minutes.txt" "$samples\\tool.exe" | gbk
run_suite KovMailbox.exe add "$mailbox" "/subject=Report" "/from=CN=Eve Doe/O=Example" "/to=CN=Bo Chen/O=Ostrel" "$samples\\a.doc" | gbk
run_suite KovMailbox.exe add "$mailbox" "/subject=Archive" "/from=CN=Eve Doe/O=Example" "/to=CN=Bo Chen/O=Ostrel" "$samples\\pack.zip" | gbk

hub_log="$KOV_DATA_DIR/NotesHub.log"
rm -f "$hub_log"
run_suite HubMonitor.exe KovGuardD.exe --count 8 --seconds 90 --out "$KOV_DATA_WIN\\NotesHub.log" >/dev/null &
notes_monitor=$!
run_suite HubSend.exe --wait-for KovGuardD.exe 30 >/dev/null || true

echo "KovNotesMonitor.exe (received mail, direction 1):"
notes_status=0
KOV_CODEPAGE=936 run_suite KovNotesMonitor.exe "$mailbox" /direction=1 > "$notes_dir/monitor.out" || notes_status=$?
gbk < "$notes_dir/monitor.out"
hub_status=0
wait "$notes_monitor" || hub_status=$?
echo "the hub monitor (joined as KovGuardD.exe) recorded:"
tr -d '\r' < "$hub_log" | sed 's/^/  /'

echo "the mailbox after the scan:"
KOV_CODEPAGE=936 run_suite KovMailbox.exe list "$mailbox" > "$notes_dir/list.out"
gbk < "$notes_dir/list.out"
report_name="$(iconv -f GBK -t UTF-8 -c < "$notes_dir/list.out" | sed -n 's/^  \$FILE \(.*VirusReport[0-9]*\.txt\) (.*/\1/p' | head -n 1)"
report_note="$(iconv -f GBK -t UTF-8 -c < "$notes_dir/list.out" | tr -d '\r' |
  awk '/^note / {n = $2} /VirusReport/ {print n; exit}')"
if [[ -n "$report_name" ]]; then
  KOV_CODEPAGE=936 run_suite KovMailbox.exe extract "$mailbox" "$report_note" "$report_name" "$samples\\report.txt" >/dev/null
  echo "the scan report attached to note $report_note:"
  gbk < "$notes_dir/report.txt"; echo
fi
temp_notes="$(find "$WINEPREFIX/drive_c/users" -maxdepth 6 -type d -name VnNotes | head -n 1)"
for log in "$temp_notes"/VnVirus*.log "$temp_notes"/VnError*.log; do
  [[ -e "$log" ]] || continue
  echo "daily log $(basename "$log"):"
  gbk < "$log"
done
echo "the trace log KovGuardNote.log, through KovNoteTrace.exe:"
KOV_CODEPAGE=936 run_suite KovNoteTrace.exe "$KOV_INSTALL_WIN\\KovGuardNote.log" | gbk | tail -n 4
"$KOV_SCRIPTS/clamd.sh" stop "$clamd_state"
rm -f "$windows_dir/Kov.ini"
changed="$(grep -c 'ScanNote 1,' "$notes_dir/monitor.out" || true)"
unset -f gbk
[[ $notes_status -eq 0 && "$changed" -eq 3 && $hub_status -eq 0 ]]
