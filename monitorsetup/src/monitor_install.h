// Installation and removal of the whole monitor: the kernel driver service
// "GuardHook" and the monitor service "VnKovGuard".
#pragma once

namespace kov {

// Installs the driver (not started when new), then installs or reconfigures
// the monitor service for Kovguardd.exe in the monitor folder. Without a
// monitor folder it logs that and installs nothing.
void InstallMonitor();

// Stops and removes the monitor service (kept when it cannot be stopped),
// then stops and removes the driver.
void RemoveMonitor();

}  // namespace kov
