#!/usr/bin/env bash
# Runs one Windows program under 64-bit Wine in the project's prefix; used as
# CMake's cross-compiling emulator and by the other scripts.
# - stdin from /dev/null and the program's output through a temporary file, so
#   Wine's helper processes never hold the caller's pipes open;
# - a crash fails the run even when Wine exits 0 ("wine: Unhandled");
# - a DLL that cannot be found is named (Wine's exit code 53).
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/env.sh"

[[ $# -ge 1 ]] || { echo "usage: wine-run.sh program.exe [args...]" >&2; exit 2; }

# KOV_CODEPAGE=936 runs the program with the Chinese ANSI code page (GBK).
if [[ "${KOV_CODEPAGE:-}" == 936 ]]; then
  export LOCPATH="$KOV_LOCALES" LANG=zh_CN.UTF-8
fi

# Keep the server alive between processes of one run (services, second processes).
"$KOV_WINESERVER" -p60 2>/dev/null || true

out="$(mktemp)"
trap 'rm -f "$out"' EXIT
"$KOV_WINE" "$@" </dev/null >"$out" 2>&1 &
pid=$!
tail --pid="$pid" -s 0.05 -n +1 -f "$out" 2>/dev/null
wait "$pid"
rc=$?

if grep -q '^wine: Unhandled' "$out"; then
  echo "wine-run: the program crashed (exit code $rc)" >&2
  [[ $rc -eq 0 ]] && rc=99
fi
if [[ $rc -eq 53 ]]; then
  echo "wine-run: a DLL the program needs was not found (see err:module above)" >&2
fi
exit "$rc"
