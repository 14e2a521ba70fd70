#!/usr/bin/env bash
# Runs 32-bit (i386) Linux programs, 32-bit Wine among them, through qemu's
# user-mode emulation when the kernel cannot run them itself.
#   i386-emulation.sh register   registers qemu for i386 ELF (once per boot; left switched off)
#   i386-emulation.sh on|off     switches the registered entry on or off
#   i386-emulation.sh needed     exit 0 when the kernel cannot run 32-bit Wine itself
# While the entry is on, every new 64-bit Wine prefix on the machine sets up
# its 32-bit half under emulation (minutes instead of seconds): keep it on
# only around the i686 lane.
set -euo pipefail

binfmt=/proc/sys/fs/binfmt_misc
entry="$binfmt/qemu-i386"
qemu=/usr/bin/qemu-i386-static
wine32=/usr/lib/wine/wine

# The usual qemu-i386 line: ELF, 32-bit, little-endian, executable or shared
# object, machine i386; "F" opens the interpreter now, so it works in any
# mount namespace.
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

# True when the kernel runs 32-bit Wine's loader without our entry.
kernel_runs_i386() {
  [[ -x "$wine32" ]] || return 1
  local was_on=0
  [[ -f "$entry" ]] && grep -qx enabled "$entry" && was_on=1
  ((was_on)) && echo 0 >"$entry"
  local rc=0
  WINEPREFIX=/nonexistent "$wine32" --version >/dev/null 2>&1 </dev/null || rc=1
  ((was_on)) && echo 1 >"$entry"
  return $rc
}

mount_binfmt() {
  [[ -f "$binfmt/register" ]] && return 0
  mount -t binfmt_misc binfmt_misc "$binfmt"
}

case "${1:-}" in
  needed)
    ! kernel_runs_i386
    ;;
  register)
    if [[ -f "$entry" ]]; then exit 0; fi
    [[ -x "$qemu" ]] || { echo "i386-emulation: $qemu is missing (package qemu-user-static)" >&2; exit 1; }
    if ! mount_binfmt 2>/dev/null ||
      ! printf ':qemu-i386:M::%s:%s:%s:F\n' "$magic" "$mask" "$qemu" 2>/dev/null >"$binfmt/register"; then
      echo "i386-emulation: cannot register qemu with the kernel (binfmt_misc not mountable or not writable here)" >&2
      exit 1
    fi
    echo 0 >"$entry"
    echo "[setup] registered qemu for i386 programs (switched off until the i686 lane runs)"
    ;;
  on)
    [[ -f "$entry" ]] || { echo "i386-emulation: not registered" >&2; exit 1; }
    echo 1 >"$entry"
    ;;
  off)
    [[ -f "$entry" ]] && echo 0 >"$entry"
    exit 0
    ;;
  *)
    echo "usage: i386-emulation.sh register|on|off|needed" >&2
    exit 2
    ;;
esac
