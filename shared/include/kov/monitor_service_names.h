// Names shared by the setup module and the monitor service: the services, the
// service start argument and control, and the mutexes that the running
// monitor service holds.
#pragma once

namespace kov {

constexpr char kMonitorServiceName[] = "VnKovGuard";
constexpr char kMonitorDisplayName[] = "Ostrel RealTime Monitor";
constexpr char kMonitorProgramName[] = "Kovguardd.exe";
constexpr char kMonitorLoadOrderGroup[] = "TDI";
constexpr char kMonitorStartArgument[] = "UPDATE";
constexpr unsigned kMonitorStopControl = 130;

constexpr char kDriverServiceName[] = "GuardHook";
constexpr char kDriverImagePath[] = "%SystemRoot%\\system32\\drivers\\GuardHook.sys";

// The monitor service counts as running while either mutex exists. Windows
// 2000 and later use the "Global\" names, older systems the plain ones.
constexpr char kRunningMutexGlobal1[] = "Global\\{7E4D1A62-9B3C-4d58-B1E7-3F6A0C2D8E19-2005}";
constexpr char kRunningMutexGlobal2[] = "Global\\7E4D1A62-9B3C-4d58-B1E7-3F6A0C2D8E19";
constexpr char kRunningMutexLocal1[] = "{7E4D1A62-9B3C-4d58-B1E7-3F6A0C2D8E19-2005}";
constexpr char kRunningMutexLocal2[] = "7E4D1A62-9B3C-4d58-B1E7-3F6A0C2D8E19";

// The hub program name the monitor service joins with, and the setup
// module's own client name.
constexpr char kMonitorHubName[] = "KOVGUARDD.EXE";
constexpr char kSetupHubName[] = "Kovguarddll.dll";

}  // namespace kov
