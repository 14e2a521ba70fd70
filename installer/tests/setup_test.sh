#!/usr/bin/env bash
# The setup program and its uninstaller in a fresh Wine prefix of their own:
#   setup_test.sh lifecycle <KovSetup.exe> <staging folder> <bin folder>
#     silent install (files, registry values, Add/Remove entry, shortcuts, monitor
#     service running, Office class registered); the user's
#     rule, setting, list and quarantined file added; an upgrade over it with a program
#     in use (user data kept, programs replaced, user rules upgraded); uninstall keeping
#     the user's data; a new install and an uninstall with /REMOVEDATA (nothing left).
#   setup_test.sh interrupted <KovSetup.exe> <staging folder> <bin folder>
#     an install killed half-way, then a new install into the same folder, then uninstall.
# The prefix is a copy of a template made once with scripts/wine-prefix.sh
# (KOV_SETUP_TEMPLATE, default <prefix>-setup-template). Waits for the killed
# install are bounded by KOV_SETUP_WAIT_S (default 600).
# The data folder's access list is not checked: Wine keeps no security
# descriptor of a folder (it answers one made from the Unix file mode).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
mode="${1:?usage: setup_test.sh lifecycle|interrupted setup.exe stage bin}"
setup="${2:?}"
stage="${3:?}"
bin="${4:?}"
source "$root/scripts/env.sh"
base_prefix="$WINEPREFIX"
template="${KOV_SETUP_TEMPLATE:-$base_prefix-setup-template}"
export KOV_WINEPREFIX="$base_prefix-setup-$mode"
source "$root/scripts/env.sh"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
check() {  # check <description> <command...>
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; else fail "$what"; fi
}

# A prefix as a new machine has it: a copy of the template. The big system
# folders are hard links (Wine only reads them), the rest real copies.
fresh_prefix() {
  "$KOV_WINESERVER" -k 2>/dev/null || true
  if [[ ! -f "$template/.kov-configured" ]]; then
    KOV_WINEPREFIX="$template" bash "$root/scripts/wine-prefix.sh"
    KOV_WINEPREFIX="$template" "$KOV_WINESERVER" -k 2>/dev/null || true
  fi
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  (cd "$template" && find . -mindepth 1 -maxdepth 1 ! -name drive_c -exec cp -a {} "$WINEPREFIX/" \;)
  mkdir -p "$WINEPREFIX/drive_c/windows"
  local entry
  for entry in "$template"/drive_c/* "$template"/drive_c/windows/*; do
    case "$entry" in "$template/drive_c/windows") continue ;; esac
    local target="$WINEPREFIX/${entry#"$template"/}"
    case "$(basename "$entry")" in
      system32|syswow64|winsxs) cp -al "$entry" "$target" ;;
      *) cp -a "$entry" "$target" ;;
    esac
  done
  "$KOV_WINESERVER" -p
}
trap '"$KOV_WINESERVER" -k 2>/dev/null || true' EXIT

install_win='C:\Program Files\Ostrel\Kov'
install_dir="$WINEPREFIX/drive_c/Program Files/Ostrel/Kov"
data_dir="$WINEPREFIX/drive_c/ProgramData/Ostrel/Kov"
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Ostrel Kov"
product_key='HKLM\SOFTWARE\Ostrel\Kov'
arp_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ostrel Kov'
office_class='HKCR\CLSID\{B3A8E1D7-6C2F-4E95-A0D4-9F7B2C5E1A63}\InprocServer32'

reg_value() {  # reg_value <key> <name | (Default)>: the value's data, or nothing
  local which=(/v "$2")
  [[ "$2" == '(Default)' ]] && which=(/ve)
  "$KOV_WINE" reg query "$1" "${which[@]}" </dev/null 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
key_exists() { "$KOV_WINE" reg query "$1" </dev/null >/dev/null 2>&1; }
monitor_state() { "$root/scripts/wine-run.sh" "$bin/KovModuleHost.exe" State 2>&1 | tr -d '\r' || true; }
run_setup() { "$root/scripts/wine-run.sh" "$setup" "$@"; }
db_query() { python3 -c 'import sqlite3, sys; print("\n".join("|".join(map(str, r)) for r in sqlite3.connect(sys.argv[1], isolation_level=None).execute(sys.argv[2])))' "$@"; }
same_as_staged() {  # every staged program is installed, byte for byte
  local f missing=0
  for f in "$stage"/programs/*; do
    cmp -s "$f" "$install_dir/$(basename "$f")" || { echo "  differs or missing: $(basename "$f")"; missing=1; }
  done
  [[ $missing -eq 0 ]]
}
# Everything a silent install with every component leaves.
check_installed() {
  local lang="$1"
  check "every program and library installed" same_as_staged
  check "nothing only the tests or screenshots use is installed" \
    bash -c '! ls "$0" | grep -qiE "_tests\.exe$|_bench\.exe$|^planted_library\.dll$|^windowpress\.exe$"' "$install_dir"
  local folder
  for folder in LANGUAGE Signatures skin; do
    check "folder $folder installed" test -d "$install_dir/$folder"
  done
  check "monitor rules VnMon.db installed" test -s "$install_dir/VnMon.db"
  check "the signatures' tag in VLTag.ini" grep -q '^viruslibtag=kov' "$install_dir/VLTag.ini"
  check "user rules VnUser.db made in the data folder" test -s "$data_dir/VnUser.db"
  check "no shipped user rules left in the data folder" test ! -e "$data_dir/VnUser.db1"
  check "configuration VnConfig.cfg made" test -s "$data_dir/VnConfig.cfg"
  check "quarantine folder made" test -d "$data_dir/Quarantine"
  check "Language.ini names $lang" grep -q "^Current=$lang" "$data_dir/Language.ini"
  check "kov.ini lists the three monitors" \
    test "$(tr -d '\r' < "$data_dir/kov.ini" | grep -c '^MON\(FILE\|MAIL\|WEB\)=1$')" = 3
  check "installpath is the install folder" test "$(reg_value "$product_key" installpath)" = "$install_win"
  check "datapath is the data folder" test "$(reg_value "$product_key" datapath)" = 'C:\ProgramData\Ostrel\Kov'
  check "the configuration reads through the suite" \
    "$root/scripts/wine-run.sh" "$install_dir/VnCfgTool.exe" get Kov 0x4002,2 104
  local name
  for name in DisplayName DisplayVersion Publisher InstallLocation UninstallString QuietUninstallString; do
    check "Add/Remove entry has $name" test -n "$(reg_value "$arp_key" "$name")"
  done
  local language_id=2052
  [[ "$lang" == English ]] && language_id=1033
  check "the uninstaller's language is the installation's" \
    test "$(reg_value "$arp_key" InstallerLanguage)" = "$language_id"
  check "Add/Remove entry's quiet uninstall string" \
    test "$(reg_value "$arp_key" QuietUninstallString)" = "\"$install_win\\Uninstall.exe\" /S"
  check "Add/Remove entry's size is the install folder's" \
    test "$(( $(reg_value "$arp_key" EstimatedSize) ))" -ge "$(( $(du -sk "$install_dir" | cut -f1) / 2 ))"
  echo "  Office class: $(reg_value "$office_class" '(Default)')"
  check "Office class registered to the installed plug-in" \
    test "$(reg_value "$office_class" '(Default)')" = "$install_win\\VnDocGuard.dll"
  local state
  state="$(monitor_state)"
  echo "$state" | sed 's/^/  /'
  check "monitor service running" grep -q 'service VnKovGuard *running' <<<"$state"
  check "monitor's running mutexes present" grep -q 'first present, second present' <<<"$state"
  check "five Start menu shortcuts" test "$(ls "$start_menu" | grep -c '\.lnk$')" = 5
}

# What the uninstaller removes in every case.
check_removed() {
  check "Add/Remove entry removed" bash -c '! "$0" reg query "$1" </dev/null >/dev/null 2>&1' "$KOV_WINE" "$arp_key"
  check "product key removed" bash -c '! "$0" reg query "$1" </dev/null >/dev/null 2>&1' "$KOV_WINE" "$product_key"
  check "Office class removed" bash -c '! "$0" reg query "$1" </dev/null >/dev/null 2>&1' "$KOV_WINE" "$office_class"
  local state
  state="$(monitor_state)"
  check "monitor service removed" grep -q 'service VnKovGuard not installed' <<<"$state"
  check "Start menu folder removed" test ! -e "$start_menu"
  local left
  left="$(cd "$install_dir" 2>/dev/null && find . -type f ! -name '*.log' | sort || true)"
  [[ -z "$left" ]] || echo "$left" | sed 's/^/  left in the install folder: /'
  check "no program left in the install folder" test -z "$left"
}

case "$mode" in
lifecycle)
  fresh_prefix
  echo "== silent install into a fresh prefix"
  check "silent install succeeds" run_setup /S /LANG=English
  check_installed English

  echo "== the user's data"
  mailports_before="$(db_query "$data_dir/VnUser.db" 'select count(*) from MailPort')"
  db_query "$data_dir/VnUser.db" 'insert into MailPort (Port, Protocol, Active) values (1110, 1, 1)' >/dev/null
  # One version back, so that the upgrade has a step of KovGuard.dll's to apply.
  user_version="$(db_query "$data_dir/VnUser.db" 'select Version from Version')"
  db_query "$data_dir/VnUser.db" "update Version set Version = $((user_version - 1))" >/dev/null
  db_query "$data_dir/VnUser.db" 'delete from MailPort where Port = 587' >/dev/null
  "$root/scripts/wine-run.sh" "$install_dir/VnCfgTool.exe" set 'C:\ProgramData\Ostrel\Kov\VnConfig.cfg' \
    0x4002,2 104 int 45 >/dev/null
  printf 'KovList 1\r\nname=files\r\ntype=2\r\nfields=1\r\nC:\\\\Tools\\\\setup.exe\r\n' > "$data_dir/mfilew.bwl"
  printf 'quarantined bytes' > "$data_dir/Quarantine/kept.qtn"
  printf '[Language]\r\nCurrent=Chinese\r\n' > "$data_dir/Language.ini"
  # An older version: two programs differ from the new ones.
  printf 'old program' > "$install_dir/KovPanel.exe"
  printf 'old library' > "$install_dir/ListPane.dll"
  "$KOV_WINE" reg add "$arp_key" /v DisplayVersion /d 0.9.0 /f </dev/null >/dev/null 2>&1

  echo "== upgrade over it, with a program of the suite running"
  "$root/scripts/wine-run.sh" "$install_dir/HubMonitor.exe" KovSetupTest.exe --count 1 --seconds 300 >/dev/null 2>&1 &
  running=$!
  "$root/scripts/wine-run.sh" "$install_dir/HubSend.exe" --wait-for KovSetupTest.exe 120 >/dev/null ||
    fail "the running program joined the hub"
  check "silent upgrade succeeds" run_setup /S
  check "every program replaced (the running one too)" same_as_staged
  check "DisplayVersion is the new one" test "$(reg_value "$arp_key" DisplayVersion)" != 0.9.0
  check "the user's mail port kept" test "$(db_query "$data_dir/VnUser.db" 'select count(*) from MailPort where Port = 1110')" = 1
  check "the user rules upgraded through KovGuard.dll" \
    test "$(db_query "$data_dir/VnUser.db" 'select Version from Version')" = "$user_version"
  check "the upgrade's rule applied" test "$(db_query "$data_dir/VnUser.db" 'select count(*) from MailPort where Port = 587')" = 1
  check "the user's setting kept" test "$("$root/scripts/wine-run.sh" "$install_dir/VnCfgTool.exe" get Kov 0x4002,2 104 | tr -d '\r')" = 45
  check "the user's list kept" grep -q 'setup.exe' "$data_dir/mfilew.bwl"
  check "the quarantine kept" test "$(cat "$data_dir/Quarantine/kept.qtn")" = 'quarantined bytes'
  check "the user's language kept" grep -q '^Current=Chinese' "$data_dir/Language.ini"
  state="$(monitor_state)"
  check "monitor service running after the upgrade" grep -q 'service VnKovGuard *running' <<<"$state"
  "$root/scripts/wine-run.sh" "$install_dir/HubSend.exe" KovSetupTest.exe 100 >/dev/null 2>&1 || true
  kill "$running" 2>/dev/null || true
  wait "$running" 2>/dev/null || true

  echo "== uninstall, keeping the user's data"
  check "silent uninstall succeeds" bash "$root/installer/run-uninstaller.sh"
  check_removed
  left="$(cd "$data_dir" && find . -type f | sort | tr '\n' ' ')"
  echo "  left in the data folder: $left"
  for kept in VnConfig.cfg VnUser.db mfilew.bwl Language.ini Quarantine/kept.qtn; do
    check "kept $kept" test -e "$data_dir/$kept"
  done
  check "the user's mail port still there" test "$(db_query "$data_dir/VnUser.db" 'select count(*) from MailPort where Port = 1110')" = 1
  check "kov.ini (only the installed monitors) removed" test ! -e "$data_dir/kov.ini"

  echo "== a new install finds the kept data; uninstall with /REMOVEDATA"
  check "silent install over kept data succeeds" run_setup /S /COMPONENTS=file,office
  check "the kept setting is used" test "$("$root/scripts/wine-run.sh" "$install_dir/VnCfgTool.exe" get Kov 0x4002,2 104 | tr -d '\r')" = 45
  check "the kept rules are used" test "$(db_query "$data_dir/VnUser.db" 'select count(*) from MailPort where Port = 1110')" = 1
  check "only the file monitor installed" test "$(tr -d '\r' < "$data_dir/kov.ini" | grep -c '=1$')" = 1
  check "components not chosen are not installed" test ! -e "$install_dir/NoteSift.dll" -a ! -e "$install_dir/KovIdle.exe"
  check "silent uninstall with /REMOVEDATA succeeds" bash "$root/installer/run-uninstaller.sh" /REMOVEDATA
  check_removed
  check "nothing left of the data folder" test ! -e "$WINEPREFIX/drive_c/ProgramData/Ostrel"
  check "nothing left of the install folder" test ! -e "$WINEPREFIX/drive_c/Program Files/Ostrel"
  ;;
interrupted)
  fresh_prefix
  install_win='C:\Ostrel\KovTest'
  install_dir="$WINEPREFIX/drive_c/Ostrel/KovTest"
  echo "== an install killed half-way"
  "$KOV_WINE" "$setup" /S "/D=$install_win" </dev/null >/dev/null 2>&1 &
  setup_pid=$!
  waited=0
  limit=$(( ${KOV_SETUP_WAIT_S:-600} * 10 ))
  # Killed once the uninstaller and the first programs are in place.
  until [[ -f "$install_dir/Uninstall.exe" && $(ls "$install_dir"/*.dll 2>/dev/null | wc -l) -ge 3 ]]; do
    kill -0 "$setup_pid" 2>/dev/null || break
    (( waited++ < limit )) || break
    sleep 0.1
  done
  kill -9 "$setup_pid" 2>/dev/null && echo "killed the setup program with $(ls "$install_dir" | wc -l) entries in the install folder"
  wait "$setup_pid" 2>/dev/null || true
  # The chosen components are recorded last of all.
  check "the install was stopped before its end" test -z "$(reg_value "$arp_key" Components)"
  check "the stopped install can be found to remove" test -n "$(reg_value "$arp_key" UninstallString)"

  echo "== a new install over it"
  check "silent install succeeds" run_setup /S /LANG=Chinese "/D=$install_win"
  check_installed Chinese
  echo "== uninstall"
  check "silent uninstall with /REMOVEDATA succeeds" bash "$root/installer/run-uninstaller.sh" /REMOVEDATA
  check_removed
  check "nothing left of the install folder" test ! -e "$install_dir"
  ;;
*)
  echo "unknown mode $mode" >&2
  exit 2
  ;;
esac

echo "$failures check(s) failed"
[[ $failures -eq 0 ]]
