/*
 * Runs a Win32 service from start to stop inside Run, while stop requests come in through the
 * control handler or the hub callback. Both go to RequestStop, which reports stop-pending and sets
 * the manual-reset event that Run waits on. Report changes the shared status under a lock, since
 * these callers may be on different threads. On the way out Run leaves the hub first, then closes
 * the mutexes and reports stopped last.
 */
#include "guard_service.h"

#include "kov/debug_log.h"
#include "kov/monitor_service_names.h"

namespace kov {
namespace {

// False also when the version cannot be read, so the local mutex names are then used.
bool UsesGlobalNames() {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  return ::GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion >= 5;
}

// Waits until the named event (made by the test that asked for it) is set,
// or `stop` is. True when `stop` ended the wait.
bool HoldOnEvent(const std::string& name, HANDLE stop) {
  ScopedHandle event(::CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
  // Without the event there is nothing to hold on, so the caller goes on as if it had been set.
  if (!event) {
    LogPrint("Kovguardd: CreateEvent(%s) ERR,LastErr = %d", name.c_str(), static_cast<int>(::GetLastError()));
    return false;
  }
  const HANDLE handles[] = {event.Get(), stop};
  // If both handles are set, the lower index wins and the result is false. Run then carries on to
  // its own wait, which ends at once because stop_event_ stays set.
  return ::WaitForMultipleObjects(stop ? 2 : 1, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
}

}  // namespace

GuardService::GuardService(const ServiceOptions& options)
    : options_(options), stop_event_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)), hub_(&OnHubStop, this) {
  status_.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
}

void GuardService::Run(DWORD argc, char** argv) {
  status_handle_ =
      ::RegisterServiceCtrlHandlerExA(argc > 0 ? argv[0] : kMonitorServiceName, &OnControl, this);
  if (!status_handle_) {
    LogPrint("Kovguardd: RegisterServiceCtrlHandlerEx ERR,LastErr = %d", static_cast<int>(::GetLastError()));
    return;
  }
  Report(SERVICE_START_PENDING, 3000);
  LogPrint("Kovguardd: service %s starting, %s%s", argc > 0 ? argv[0] : "?",
           argc > 1 ? "start argument " : "no start argument", argc > 1 ? argv[1] : "");

  bool stop_now = false;
  if (!options_.start_pending_event.empty()) {
    LogPrint("Kovguardd: test mode, start-pending until event %s", options_.start_pending_event.c_str());
    stop_now = HoldOnEvent(options_.start_pending_event, stop_event_.Get());
  }
  if (!stop_now) {
    if (options_.join_hub)
      hub_.Join();
    else
      LogPrint("Kovguardd: test mode, not joining the communication hub");
    Report(SERVICE_RUNNING);
    LogPrint("Kovguardd: running");
    // The running mutexes come last: whoever sees them finds the service
    // running and on the hub.
    if (!options_.create_mutexes) {
      LogPrint("Kovguardd: test mode, running mutexes not created");
    } else if (!mutexes_.Create(UsesGlobalNames())) {
      LogPrint("Kovguardd: CreateMutex ERR,LastErr = %d", static_cast<int>(::GetLastError()));
    }
    ::WaitForSingleObject(stop_event_.Get(), INFINITE);
  }

  hub_.Leave();
  if (!options_.stop_pending_event.empty()) {
    LogPrint("Kovguardd: test mode, stop-pending until event %s", options_.stop_pending_event.c_str());
    // No stop handle here: stop_event_ is already set and would end the hold at once.
    HoldOnEvent(options_.stop_pending_event, nullptr);
  }
  mutexes_.Close();
  LogPrint("Kovguardd: stopped");
  Report(SERVICE_STOPPED);
}

DWORD WINAPI GuardService::OnControl(DWORD control, DWORD, void*, void* context) {
  auto* service = static_cast<GuardService*>(context);
  switch (control) {
    case SERVICE_CONTROL_STOP:
      service->RequestStop("service control STOP");
      return NO_ERROR;
    case SERVICE_CONTROL_SHUTDOWN:
      service->RequestStop("system shutdown");
      return NO_ERROR;
    case kMonitorStopControl:
      service->RequestStop("control 130");
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void GuardService::OnHubStop(void* context) {
  static_cast<GuardService*>(context)->RequestStop("hub message 110");
}

void GuardService::RequestStop(const char* reason) {
  LogPrint("Kovguardd: stop requested by %s", reason);
  // Reported before the event is set; otherwise Run could wake and report stopped first, and this
  // stop-pending would follow it.
  Report(SERVICE_STOP_PENDING, 3000);
  ::SetEvent(stop_event_.Get());
}

void GuardService::Report(DWORD state, DWORD wait_hint_ms) {
  std::lock_guard<std::mutex> lock(status_lock_);
  // Once stopping, the service never reports itself starting or running again.
  if (status_.dwCurrentState == SERVICE_STOP_PENDING && state != SERVICE_STOPPED &&
      state != SERVICE_STOP_PENDING)
    return;
  const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
  status_.dwCurrentState = state;
  // Stop and shutdown are accepted only while running. A user-defined control such as
  // kMonitorStopControl needs no accept bit.
  status_.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  status_.dwWin32ExitCode = NO_ERROR;
  status_.dwWaitHint = pending ? wait_hint_ms : 0;
  // Counts up over successive pending reports and returns to 0 otherwise: start-pending 1, running
  // 0, stop-pending 1, a second stop request 2.
  status_.dwCheckPoint = pending ? status_.dwCheckPoint + 1 : 0;
  ::SetServiceStatus(status_handle_, &status_);
}

}  // namespace kov
