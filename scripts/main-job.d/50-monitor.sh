# Step: install, start, upgrade and stop the behaviour monitor through KovGuard.dll
# KovModuleHost.exe loads KovGuard.dll by name, as the suite's module host
# does, and calls the module's operations. The monitor service is the
# stand-in Kovguardd.exe; the kernel driver GuardHook.sys cannot be built
# here, so a labelled placeholder file takes its place (its service is
# registered, never started). At the end the monitor is uninstalled again, so
# that no automatic service is left to start with the next Wine session.
monitor_host() { run_suite KovModuleHost.exe SetProductFile "$KOV_INSTALL_WIN\\Kovguardd.exe" "$@" | sed 's/\r$//; s/^/  /'; }
monitor_out="$(mktemp)"
# Fails the step with a message when the last output lacks `pattern`.
monitor_expect() {
  if ! grep -q -- "$1" "$monitor_out"; then
    echo "the monitor step expected \"$1\" ($2) and did not see it" >&2
    exit 1
  fi
}

# A run that stopped half-way can leave the monitor installed, and then it
# starts with the prefix: take it down and out first.
monitor_host ModuleStop Uninstall >/dev/null 2>&1 || true

monitor_driver_dir="$WINEPREFIX/drive_c/windows/system32/drivers"
mkdir -p "$monitor_driver_dir"
printf 'PLACEHOLDER for the GuardHook kernel driver of the behaviour monitor.\r\nNot a driver: it only lets the setup module find and register the driver file.\r\n' \
  > "$monitor_driver_dir/GuardHook.sys"
echo "placed a labelled placeholder for the driver at C:\\windows\\system32\\drivers\\GuardHook.sys"

# The upgrade files lie beside the monitor service program; the shipped
# database copies beside the databases they restore.
cp -f "$KOV_BIN/UpVnMon.dat" "$KOV_BIN/UpVnUser.dat" "$KOV_INSTALL_DIR/"
[[ -f "$KOV_INSTALL_DIR/VnMon.db1" ]] || cp -f "$KOV_BIN/VnMon.db1" "$KOV_INSTALL_DIR/"
[[ -f "$KOV_DATA_DIR/VnUser.db1" ]] || cp -f "$KOV_BIN/VnUser.db1" "$KOV_DATA_DIR/"
echo "copied the upgrade files UpVnMon.dat and UpVnUser.dat beside Kovguardd.exe"
rm -f "$KOV_INSTALL_DIR/Kovguardd.exe.log"

echo "installing the monitor (driver service GuardHook, monitor service VnKovGuard) and restoring the shipped databases:"
monitor_host InstallAndRestore State | tee "$monitor_out"
monitor_expect 'service VnKovGuard *stopped' 'the monitor service is installed'
monitor_expect 'service GuardHook *stopped' 'the driver service is registered, not started'

echo "starting the monitor; it counts as running once its two mutexes exist:"
monitor_host ModuleStart State | tee "$monitor_out"
monitor_expect 'service VnKovGuard *running' 'the monitor service runs'
monitor_expect 'first present, second present' 'its running mutexes exist'

echo "upgrading both rule databases from the upgrade files (versions before and after):"
monitor_host Versions UpgradeRuleDatabases Versions | tee "$monitor_out"
monitor_expect 'VnMon.db  version 20261204' 'the monitor rules upgraded'
monitor_expect 'VnUser.db version 3' 'the user rules upgraded'

echo "stopping the monitor (hub message 110 to KOVGUARDD.EXE) and waiting until it is down:"
monitor_host ModuleStop State | tee "$monitor_out"
monitor_expect 'service VnKovGuard *stopped' 'the monitor service stopped'
monitor_expect 'first absent, second absent' 'its running mutexes are gone'

echo "what the monitor service wrote to its debug log ($KOV_INSTALL_WIN\\Kovguardd.exe.log):"
sed 's/\r$//; s/^/  /' "$KOV_INSTALL_DIR/Kovguardd.exe.log" | grep 'Kovguardd:' || true
cp -f "$KOV_INSTALL_DIR/Kovguardd.exe.log" "$monitor_out"
monitor_expect 'stop requested by hub message 110' 'the service heard the stop message'


echo "uninstalling the monitor again (both services removed):"
monitor_host Uninstall State | tee "$monitor_out"
monitor_expect 'service VnKovGuard not installed' 'the monitor service is removed'
monitor_expect 'service GuardHook  not installed' 'the driver service is removed'
rm -f "$monitor_out"
unset monitor_out monitor_driver_dir
echo "the monitor was installed, started, upgraded, stopped by hub message and removed"
