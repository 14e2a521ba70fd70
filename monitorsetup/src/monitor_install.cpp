#include "monitor_install.h"

#include <windows.h>

#include <cstdio>

#include "fs_redirection.h"
#include "kov/debug_log.h"
#include "kov/monitor_service_names.h"
#include "monitor_folder.h"
#include "service_control.h"

namespace kov {

void InstallMonitor() {
  // Without a folder the command line would name a program in the root of
  // the current drive.
  if (!*MonitorFolder()) {
    LogPrint("InstallMonitor: no monitor folder set (SetProductFile), nothing installed");
    return;
  }
  {
    ScopedFsRedirectionOff redirection_off;
    LogPrint("++++++InstallDriver Begin!");
    const int driver =
        InstallDriver(kDriverImagePath, kDriverServiceName, SERVICE_SYSTEM_START, nullptr, nullptr);
    LogPrint("++++++InstallDriver: GuardHook.sys End! Ret = %d", driver);
  }
  char command_line[MAX_PATH + 32] = {};
  std::snprintf(command_line, sizeof(command_line), "\"%s\\%s\"", MonitorFolder(), kMonitorProgramName);
  const int service = CmdInstallServiceForce(command_line, kMonitorServiceName, kMonitorDisplayName,
                                             SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS,
                                             SERVICE_AUTO_START, kMonitorLoadOrderGroup);
  LogPrint("++++++CmdInstallService: Kovguardd.exe End! Ret = %d", service);
}

void RemoveMonitor() {
  LogPrint("------RemoveService Begin!");
  const int stopped = CmdStopService(kMonitorServiceName, kMonitorStopControl);
  LogPrint("------CmdStopService: Kovguardd.exe End! Ret = %d", stopped);
  // A monitor that is still running keeps its registration.
  const int removed = stopped ? CmdRemoveService(kMonitorServiceName) : 0;
  LogPrint("------CmdRemoveService: Kovguardd.exe End! Ret = %d", removed);

  ScopedFsRedirectionOff redirection_off;
  const int driver_stopped = CmdStopService(kDriverServiceName, SERVICE_CONTROL_STOP);
  LogPrint("------CmdStopService: GuardHook End! Ret = %d", driver_stopped);
  // Removed even when it could not be stopped: the manager deletes it when it stops.
  const int driver_removed = UnInstallDriver(kDriverServiceName);
  LogPrint("------UnInstallDriver: GuardHook End! Ret = %d", driver_removed);
}

}  // namespace kov
