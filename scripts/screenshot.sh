#!/usr/bin/env bash
# Takes a screenshot of a Windows program of the suite:
#   scripts/screenshot.sh program.exe [args...] -- out.png
# Runs the program under Xvfb in a Wine virtual desktop of 800x600, waits until
# a window of the program is shown (KOV_SHOT_TITLE: the window with that
# title) and its picture has stopped changing, saves that window (or, with
# KOV_SHOT_WHOLE=1, the whole screen) as a PNG with ImageMagick's `import`,
# then ends the program. Nothing is saved when no window came within
# KOV_SHOT_WAIT seconds (default 180; the program's start is slow on a busy
# machine) and the status is 1. KOV_SHOT_PRESS="<id>..." (with KOV_SHOT_TITLE)
# first presses those buttons of the window in order, by window messages
# (WindowPress.exe of the build), to reach a later page of a wizard.
#
# The project's prefix uses the null graphics driver (headless tests), which
# draws nothing. For the length of this run the script switches the prefix to
# the X11 driver and the virtual desktop (HKCU\Software\Wine\Drivers
# "Graphics"="x11", HKCU\Software\Wine\Explorer "Desktop"="Default",
# HKCU\Software\Wine\Explorer\Desktops "Default"="800x600") and puts the
# previous values back afterwards, also when interrupted. To do so it stops
# every Wine process of the prefix before and after the run: do not run it
# while tests run in the same prefix (set KOV_WINEPREFIX to use another one).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/env.sh"

usage() { echo "usage: screenshot.sh program.exe [args...] -- out.png" >&2; exit 2; }
[[ $# -ge 3 ]] || usage
out="${*: -1}"
[[ "${*: -2:1}" == "--" ]] || usage
program=("${@:1:$#-2}")
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
wait_s="${KOV_SHOT_WAIT:-180}"
title="${KOV_SHOT_TITLE:-}"
exe="$(basename "${program[0]}")"
exe="${exe,,}"
[[ "$exe" == *.exe ]] || exe="$exe.exe"

reg() { "$KOV_WINE" reg "$@" </dev/null 2>/dev/null; }
# Prints a value's data, or nothing (status 1) when it is missing.
reg_value() { reg query "$1" /v "$2" | sed -n "s/^ *$2 *REG_SZ *//p" | tr -d '\r' | grep . ; }
restore_value() {  # key name had_value old_data
  if [[ "$3" == 1 ]]; then reg add "$1" /v "$2" /d "$4" /f >/dev/null
  else reg delete "$1" /v "$2" /f >/dev/null || true; fi
}

"$KOV_WINESERVER" -k 2>/dev/null || true
"$KOV_WINESERVER" -w 2>/dev/null || true
drivers='HKCU\Software\Wine\Drivers'
explorer='HKCU\Software\Wine\Explorer'
desktops='HKCU\Software\Wine\Explorer\Desktops'
old_graphics="$(reg_value "$drivers" Graphics)" && had_graphics=1 || had_graphics=0
old_desktop="$(reg_value "$explorer" Desktop)" && had_desktop=1 || had_desktop=0
old_size="$(reg_value "$desktops" Default)" && had_size=1 || had_size=0

xvfb_pid="" program_pid=""
cleanup() {
  set +e  # every step of the clean-up runs, whatever fails
  [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null
  "$KOV_WINESERVER" -k 2>/dev/null || true
  "$KOV_WINESERVER" -w 2>/dev/null || true
  restore_value "$drivers" Graphics "$had_graphics" "$old_graphics"
  restore_value "$explorer" Desktop "$had_desktop" "$old_desktop"
  restore_value "$desktops" Default "$had_size" "$old_size"
  "$KOV_WINESERVER" -k 2>/dev/null || true
  "$KOV_WINESERVER" -w 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  echo "screenshot: the prefix's graphics settings are restored"
}
trap cleanup EXIT
trap "exit 130" INT TERM

reg add "$drivers" /v Graphics /d x11 /f >/dev/null
reg add "$explorer" /v Desktop /d Default /f >/dev/null
reg add "$desktops" /v Default /d 800x600 /f >/dev/null
"$KOV_WINESERVER" -k 2>/dev/null || true
"$KOV_WINESERVER" -w 2>/dev/null || true

# A free X display.
display=""
for n in $(seq 90 130); do
  if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then display=":$n"; break; fi
done
[[ -n "$display" ]] || { echo "screenshot: no free X display" >&2; exit 1; }
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.1; done

# The X window of a shown top-level window of the program: in the virtual
# desktop every top-level window is an X child of the desktop window, named by
# its title, with the program's file name as its class. Prints its id.
program_window() {
  local line id
  while read -r line; do
    id="${line%% *}"
    [[ "$id" == 0x* ]] || continue
    if [[ -n "$title" ]]; then
      # (a wizard's caption may end in a blank)
      [[ "$line" == *"\"$title\":"* || "$line" == *"\"$title \":"* ]] || continue
    else
      [[ "${line,,}" == *"(\"$exe\" "* ]] || continue
      [[ "$line" != *" 1x1+"* && "$line" != *'"Default IME"'* ]] || continue
    fi
    if DISPLAY="$display" xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      echo "$id"
      return 0
    fi
  done < <(DISPLAY="$display" xwininfo -root -tree 2>/dev/null)
  return 1
}

program_log="$(mktemp)"
shots="$(mktemp -d)"
DISPLAY="$display" "$KOV_WINE" "${program[@]}" </dev/null >"$program_log" 2>&1 &
program_pid=$!
started=$SECONDS
deadline=$((SECONDS + wait_s))
window=""
while ((SECONDS < deadline)); do
  window="$(program_window)" && break
  if ! kill -0 "$program_pid" 2>/dev/null; then
    echo "screenshot: the program ended before it showed a window; its output:" >&2
    cat "$program_log" >&2
    exit 1
  fi
  sleep 0.5
done
if [[ -z "$window" ]]; then
  echo "screenshot: no window${title:+ titled \"$title\"} of $exe within ${wait_s}s; nothing saved" >&2
  cat "$program_log" >&2
  exit 1
fi
if [[ -n "${KOV_SHOT_PRESS:-}" ]]; then
  press="${KOV_BUILD_ROOT:-$KOV_ROOT/build}/x86_64/bin/WindowPress.exe"
  [[ -n "$title" ]] || { echo "screenshot: KOV_SHOT_PRESS needs KOV_SHOT_TITLE" >&2; exit 2; }
  # shellcheck disable=SC2086  # the ids are words
  if ! DISPLAY="$display" "$KOV_WINE" "$press" "$wait_s" "$title" $KOV_SHOT_PRESS </dev/null >/dev/null; then
    echo "screenshot: could not press $KOV_SHOT_PRESS in \"$title\"; nothing saved" >&2
    exit 1
  fi
fi
# Painting follows the window's mapping: take pictures until two in a row are
# the same (or the time is up, then the last one).
target="$window"
[[ "${KOV_SHOT_WHOLE:-0}" == 1 ]] && target=root
previous=""
for n in $(seq 1 1000); do
  DISPLAY="$display" import -window "$target" "$shots/$n.png"
  if [[ -n "$previous" ]] && [[ "$(compare -metric AE "$previous" "$shots/$n.png" null: 2>&1)" == 0 ]]; then
    break
  fi
  previous="$shots/$n.png"
  ((SECONDS < deadline)) || break
  sleep 0.5
done
cp "$shots/$n.png" "$out"
rm -rf "$program_log" "$shots"
echo "screenshot: saved $out (window $window, shown after $((SECONDS - started))s)"
