#!/usr/bin/env bash
# Starts and stops a project-local ClamAV daemon (clamd) for the tests and the
# main job: our own configuration, the suite's signature folder, a free TCP
# port on 127.0.0.1, in the foreground, its process id kept.
#
#   clamd.sh start <state-folder> [signature-folder | KovEngine.ini]   prints the port
#   clamd.sh stop <state-folder>
#
# Given the suite's KovEngine.ini, clamd loads the folder its "Signatures"
# setting names (a Windows path of the Wine prefix: Z:\ is the root, other
# drives lie in $WINEPREFIX/dosdevices), so the suite and clamd agree on one
# signature folder.
#
# The state folder receives clamd.conf, clamd.log, pid and port. Stream and
# scan limits come from KOV_CLAMD_STREAM_MAX (default 64M); what clamd skips
# for its limits is reported (AlertExceedsMax), never passed as clean. Signatures are
# never downloaded: clamd loads only the folder it is given.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

usage() { echo "usage: clamd.sh start|stop <state-folder> [signature-folder]" >&2; exit 2; }
[[ $# -ge 2 ]] || usage
action="$1"
state="$(mkdir -p "$2" && cd "$2" && pwd)"

ping_clamd() {  # ping_clamd <port>: true when clamd answers PONG
  python3 - "$1" <<'PY'
import socket, sys
try:
    with socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=2) as s:
        s.sendall(b"zPING\0")
        sys.exit(0 if s.recv(16).startswith(b"PONG") else 1)
except OSError:
    sys.exit(1)
PY
}

stop_clamd() {
  [[ -f "$state/pid" ]] || return 0
  local pid
  pid="$(cat "$state/pid")"
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$state/pid" "$state/port"
}

case "$action" in
  start)
    command -v clamd >/dev/null || { echo "clamd.sh: clamd is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
    source="${3:-$here/../suite/signatures}"
    if [[ -f "$source" ]]; then
      source="$(python3 - "$source" "${WINEPREFIX:-${KOV_WINEPREFIX:-$HOME/.wine}}" <<'PY'
import configparser, os, sys
ini = configparser.ConfigParser(strict=False, interpolation=None)
ini.optionxform = str.lower
with open(sys.argv[1], encoding="latin-1") as f:
    ini.read_string(f.read())
path = ini.get("Engine", "signatures", fallback="")
if not path:
    sys.exit("clamd.sh: " + sys.argv[1] + " names no Signatures folder")
drive, rest = path[0].lower(), path[2:].replace("\\", "/")
print(rest if drive == "z" else os.path.join(sys.argv[2], "dosdevices", drive + ":") + rest)
PY
)"
    fi
    signatures="$(cd "$source" && pwd)"
    stop_clamd
    port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
    limit="${KOV_CLAMD_STREAM_MAX:-64M}"
    cat > "$state/clamd.conf" <<CONF
DatabaseDirectory $signatures
TCPSocket $port
TCPAddr 127.0.0.1
Foreground yes
LogFile $state/clamd.log
LogTime yes
User root
StreamMaxLength $limit
MaxFileSize $limit
MaxScanSize $limit
AlertExceedsMax yes
CONF
    : > "$state/clamd.log"
    # Own session, no inherited pipes: the caller (ctest, a script) never waits for it.
    setsid clamd -c "$state/clamd.conf" </dev/null >>"$state/clamd.out" 2>&1 &
    echo $! > "$state/pid"
    for _ in $(seq 1 300); do
      if ping_clamd "$port"; then
        echo "$port" > "$state/port"
        echo "$port"
        exit 0
      fi
      kill -0 "$(cat "$state/pid")" 2>/dev/null || break
      sleep 0.1
    done
    echo "clamd.sh: clamd did not answer on port $port (see $state/clamd.log)" >&2
    tail -n 20 "$state/clamd.log" "$state/clamd.out" >&2 || true
    stop_clamd
    exit 1
    ;;
  stop)
    stop_clamd
    ;;
  *) usage ;;
esac
