// Kovguardd.exe: the stand-in of the behaviour monitor service. It only runs
// under the service control manager (service "VnKovGuard"); see guard_service.h.
#include <windows.h>

#include <cstdio>

#include "guard_service.h"
#include "kov/debug_log.h"
#include "kov/monitor_service_names.h"
#include "service_options.h"

const kov::LogProfile kov::kLogProfile = {10000, kov::LogProfile::kNullTextRefreshOnly, false};

namespace {

kov::GuardService* g_service = nullptr;

void WINAPI ServiceMain(DWORD argc, char** argv) { g_service->Run(argc, argv); }

}  // namespace

int main() {
  kov::GuardService service(kov::ParseServiceOptions(::GetCommandLineA()));
  g_service = &service;
  char name[sizeof(kov::kMonitorServiceName)];
  std::snprintf(name, sizeof(name), "%s", kov::kMonitorServiceName);
  const SERVICE_TABLE_ENTRYA table[] = {{name, &ServiceMain}, {nullptr, nullptr}};
  if (!::StartServiceCtrlDispatcherA(table)) {
    std::fprintf(stderr,
                 "Kovguardd.exe is the monitor service; it runs only when the service control manager "
                 "starts it (error %lu)\n",
                 ::GetLastError());
    return 1;
  }
  return 0;
}
