#!/usr/bin/env bash
# Screenshot of KovPageW.dll's scan window during a screen-saver scan:
#   bash suite/kovpagew/screenshot.sh [out.png]   (default: build/screenshots/idle-scan.png)
# Points the prefix's product key (HKLM\SOFTWARE\Ostrel\Kov) at a scratch
# folder with a configuration whose screen-saver scan (node 0x4015,2) covers
# a sample folder, starts a project-local clamd behind a small relay that
# holds back the answer for the file marked "HOLD-THIS-SCAN" (so the window
# stands still for the picture, after the viruses were handled), and runs
# KovIdle.exe -ScreenSaver (KOV_SHOT_LANGUAGE=Chinese for the Chinese texts). Like scripts/screenshot.sh it stops the prefix's
# Wine processes: use a prefix no test is running in (KOV_WINEPREFIX).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/env.sh"
bin="${KOV_BUILD_ROOT:-$root/build}/x86_64/bin"
out="${1:-$root/build/screenshots/idle-scan.png}"
mkdir -p "$(dirname "$out")"
[[ -f "$bin/KovIdle.exe" && -f "$bin/KovPageW.dll" && -f "$bin/VnCfgTool.exe" ]] ||
  { echo "screenshot: build KovIdle.exe, KovPageW.dll and VnCfgTool.exe first" >&2; exit 1; }

source "$root/scripts/scratch-product.sh"
scratch_product_begin
relay_pid=""
restore() {
  set +e
  [[ -n "$relay_pid" ]] && kill "$relay_pid" 2>/dev/null
  bash "$root/scripts/clamd.sh" stop "$scratch/clamd" >/dev/null 2>&1
  scratch_product_end
}
trap restore EXIT

mkdir -p "$scratch/samples"
reg add "$key" /v installpath /d "$(windows_path "$scratch/install")" /f >/dev/null
reg add "$key" /v datapath /d "$(windows_path "$scratch/data")" /f >/dev/null

port="$(bash "$root/scripts/clamd.sh" start "$scratch/clamd" "$root/suite/signatures")"
relay_port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
python3 - "$relay_port" "$port" <<'PY' &
import socket, sys, threading, time
listen_port, clamd_port = int(sys.argv[1]), int(sys.argv[2])
def serve(client):
    with client, socket.create_connection(("127.0.0.1", clamd_port)) as clamd:
        data = b""
        while not data.endswith(b"\0\0\0\0") or len(data) < 14:
            chunk = client.recv(65536)
            if not chunk: return
            data += chunk
            if data.startswith(b"zPING"): break
        clamd.sendall(data)
        reply = clamd.recv(65536)
        if b"HOLD-THIS-SCAN" in data: time.sleep(120)
        client.sendall(reply)
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", listen_port)); server.listen(8)
while True:
    conn, _ = server.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
PY
relay_pid=$!
printf '[Engine]\r\nHost=127.0.0.1\r\nPort=%s\r\nSignatures=%s\r\nQuarantine=%s\r\nTimeoutMs=300000\r\n' \
  "$relay_port" "$(windows_path "$root/suite/signatures")" "$(windows_path "$scratch/data/Quarantine")" \
  >"$scratch/data/KovEngine.ini"

python3 - "$scratch/samples" <<'PY'
import sys
folder = sys.argv[1]
eicar = b"X5O!P%@AP[4\\PZX54(P^)7CC)7}$" + b"EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*"
open(f"{folder}/a-eicar.com", "wb").write(eicar)
open(f"{folder}/b-cleanable.exe", "wb").write(
    b"MZ start|" + b"<<KOV-TEST-" + b"CLEANABLE-PAYLOAD>> harm <<KOV-TEST-" + b"CLEANABLE-END>>" + b"|end")
open(f"{folder}/c-letter.txt", "wb").write(b"nothing to see here\r\n")
open(f"{folder}/d-report.doc", "wb").write(b"HOLD-THIS-SCAN\r\n")
PY
samples_win="$(windows_path "$scratch/samples")"
cat >"$scratch/config.txt" <<EOF2
[1 3]
3 = text "Ostrel VnConfig 1"
[0x4015 2]
53 = int 0x20
54 = text "${samples_win//\\/\\\\}"
10 = int 1
11 = int 2
109 = int 3
EOF2
"$KOV_WINE" "$bin/VnCfgTool.exe" import "$(windows_path "$scratch/config.txt")" \
  "$(windows_path "$scratch/data/VnConfig.cfg")" </dev/null >/dev/null
# The window's language (KOV_SHOT_LANGUAGE, English or Chinese) is the scratch data folder's choice.
language="${KOV_SHOT_LANGUAGE:-English}"
printf '[Language]\r\nCurrent=%s\r\n' "$language" >"$scratch/data/Language.ini"
title="Kov Idle Scan - Kovidle"
[[ $language == Chinese ]] && title="Kov 空闲扫描 - Kovidle"
KOV_SHOT_TITLE="$title" bash "$root/scripts/screenshot.sh" "$bin/KovIdle.exe" -ScreenSaver -- "$out"
