// The monitor service stand-in "Kovguardd.exe" as a Win32 service: it holds
// the running mutexes while it runs, listens on the communication hub, and
// stops on SERVICE_CONTROL_STOP, the user control 130 and hub message 110.
// Every state change is reported to the service control manager.
#pragma once

#include <windows.h>

#include <mutex>

#include "hub_listener.h"
#include "running_mutexes.h"
#include "service_options.h"

namespace kov {

class GuardService {
 public:
  explicit GuardService(const ServiceOptions& options);
  GuardService(const GuardService&) = delete;
  GuardService& operator=(const GuardService&) = delete;

  // The body of the service's main function; returns after reporting stopped.
  void Run(DWORD argc, char** argv);

 private:
  static DWORD WINAPI OnControl(DWORD control, DWORD event_type, void* event_data, void* context);
  static void OnHubStop(void* context);

  // Asks the main function to stop; reports stop-pending at once.
  void RequestStop(const char* reason);
  void Report(DWORD state, DWORD wait_hint_ms = 0);

  ServiceOptions options_;
  SERVICE_STATUS_HANDLE status_handle_ = nullptr;
  SERVICE_STATUS status_ = {};
  std::mutex status_lock_;
  ScopedHandle stop_event_;
  RunningMutexes mutexes_;
  HubListener hub_;
};

}  // namespace kov
