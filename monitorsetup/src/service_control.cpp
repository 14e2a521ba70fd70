/*
 * Registers, starts, stops and deletes Windows services through the service control manager, for
 * both the monitor service and its kernel driver. Each helper first opens the manager, then the
 * service by name, and passes its outcome back as 1 or 0; scoped handles close both on every
 * return path. No state is kept between calls, so the order is up to the caller: deleting does not
 * stop a service, and starting does not wait until it runs. Stopping and driver replacement share
 * one bounded polling loop, whose pauses go through MonitorWait so that tests can count them.
 */
#include "service_control.h"

#include "kov/debug_log.h"
#include "kov/monitor_service_names.h"
#include "kov/win_handles.h"
#include "monitor_wait.h"

namespace kov {
namespace {

// An empty dependency list (a list of texts ending with an empty text).
constexpr char kNoDependencies[] = "\0";

// Waits while the service is stop-pending, at most `max_waits` times
// `interval_ms`. Returns false when the limit was reached.
bool WaitWhileStopPending(SC_HANDLE service, SERVICE_STATUS* status, int max_waits, DWORD interval_ms) {
  // True means only that the service is no longer seen as stop-pending: it may have stopped, be in
  // another state, or the query may have failed. Callers that need "stopped" must look at
  // `status`, which each query refreshes. No query follows the last wait, so false leaves `status`
  // at stop-pending.
  int waits = 0;
  while (::QueryServiceStatus(service, status) && status->dwCurrentState == SERVICE_STOP_PENDING) {
    MonitorWait(interval_ms);
    if (++waits >= max_waits) return false;
  }
  return true;
}

}  // namespace

// Tries to open the service first and creates it only when that gives no handle. Both branches
// leave their handle in `service`, so one check after them covers a failed creation.
int CmdInstallServiceForce(const char* command_line, const char* service_name, const char* display_name,
                           DWORD service_type, DWORD start_type, const char* load_order_group) {
  ScopedServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) {
    LogPrint("CmdInstallServiceForce OpenSCManager ERR,LastErr = %d", static_cast<int>(::GetLastError()));
    return 0;
  }
  ScopedServiceHandle service(::OpenServiceA(manager.Get(), service_name, SERVICE_ALL_ACCESS));
  if (service) {
    // An existing service always becomes an automatic one.
    ::ChangeServiceConfigA(service.Get(), SERVICE_NO_CHANGE, SERVICE_AUTO_START, SERVICE_NO_CHANGE,
                           command_line, load_order_group, nullptr, kNoDependencies, nullptr, nullptr,
                           display_name);
    LogPrint("CmdInstallServiceForce chageconfig");
  } else {
    // Only here do `service_type` and `start_type` take effect. A service first created with
    // SERVICE_DEMAND_START keeps that until a second call finds it and makes it automatic.
    service.Reset(::CreateServiceA(manager.Get(), service_name, display_name, SERVICE_ALL_ACCESS,
                                   service_type, start_type, SERVICE_ERROR_NORMAL, command_line,
                                   load_order_group, nullptr, kNoDependencies, nullptr, nullptr));
  }
  if (!service) return 0;
  service.Reset();
  LogPrint("CmdInstallServiceForce OK!");
  return 1;
}

int CmdRemoveService(const char* service_name) {
  ScopedServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) {
    LogPrint("CmdRemoveService OpenSCManager ERR,LastErr = %d", static_cast<int>(::GetLastError()));
    return 0;
  }
  ScopedServiceHandle service(::OpenServiceA(manager.Get(), service_name, SERVICE_ALL_ACCESS));
  if (!service) {
    LogPrint("CmdRemoveService OpenService ERR,LastErr = %d", static_cast<int>(::GetLastError()));
    return 0;
  }
  // Windows only marks the service here; the entry disappears once the service has stopped and the
  // last open handle to it is closed. Callers therefore stop the service before they remove it.
  if (!::DeleteService(service.Get())) {
    LogPrint("CmdRemoveService DeleteService ERR,LastErr = %d", static_cast<int>(::GetLastError()));
    return 0;
  }
  return 1;
}

int CmdStartService(const char* service_name) {
  ScopedServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) {
    LogPrint("CmdStartService OpenSCManager ERR,LastErr = %d", static_cast<int>(::GetLastError()));
    return 0;
  }
  ScopedServiceHandle service(::OpenServiceA(manager.Get(), service_name, SERVICE_START));
  if (!service) {
    LogPrint("CmdStartService OpenService ERR,LastErr = %d", static_cast<int>(::GetLastError()));
    return 0;
  }
  const char* arguments[] = {kMonitorStartArgument};
  if (!::StartServiceA(service.Get(), 1, arguments)) {
    // Read before logging, because calls made while writing the log line can overwrite the
    // thread's last error.
    const DWORD error = ::GetLastError();
    LogPrint("CmdStartService StartService ERR,LastErr = %d", static_cast<int>(error));
    ::SetLastError(error);  // the caller tells "already running" from other failures
    return 0;
  }
  // The start request was accepted, but the service may still be start-pending. Callers that need
  // it running have to poll its state.
  return 1;
}

int CmdStopService(const char* service_name, DWORD control) {
  ScopedServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) {
    // The line names the start helper: that is how the monitor's logs have always read.
    LogPrint("CmdStartService OpenSCManager ERR,LastErr = %d", static_cast<int>(::GetLastError()));
    return 0;
  }
  // Querying is needed for the polling, the user-defined right for control codes 128 to 255 such
  // as 130, and the stop right for SERVICE_CONTROL_STOP.
  ScopedServiceHandle service(::OpenServiceA(
      manager.Get(), service_name, SERVICE_QUERY_STATUS | SERVICE_USER_DEFINED_CONTROL | SERVICE_STOP));
  if (!service) {
    LogPrint("CmdStopService OpenService ERR,LastErr = %d", static_cast<int>(::GetLastError()));
    return 0;
  }
  SERVICE_STATUS status = {};
  if (!::QueryServiceStatus(service.Get(), &status)) {
    LogPrint("CmdStopService QueryServiceStatus ERR,LastErr = %d", static_cast<int>(::GetLastError()));
    return 0;
  }
  if (status.dwCurrentState == SERVICE_STOPPED) return 1;
  // Pending and paused states are refused without sending anything. A monitor held in
  // start-pending gives 0 here, and Uninstall then keeps its registration.
  if (status.dwCurrentState != SERVICE_RUNNING) return 0;

  if (!::ControlService(service.Get(), control, &status)) return 0;
  // Gives the service time to report stop-pending. If the first poll still saw it running, the
  // loop would end at once and the result would be 0.
  MonitorWait(200);
  if (!WaitWhileStopPending(service.Get(), &status, 31, 1000))
    LogPrint("!!!CKovGuardService::CmdStopService(%s) Fail!", service_name);
  return status.dwCurrentState == SERVICE_STOPPED ? 1 : 0;
}

int InstallDriver(const char* image_path, const char* service_name, DWORD start_type,
                  const char* load_order_group, const char* dependencies) {
  char expanded[520] = {};
  // The returned length counts the terminating null, so a value above 520 means the path did not
  // fit. The expanded text serves only this existence test; the registration below receives
  // `image_path` with its variables.
  const DWORD length = ::ExpandEnvironmentStringsA(image_path, expanded, sizeof(expanded));
  if (length == 0 || length > sizeof(expanded) || ::GetFileAttributesA(expanded) == INVALID_FILE_ATTRIBUTES) {
    LogPrint("InstallDriver No Find File!,%s", image_path);
    return 0;
  }
  ScopedServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) {
    LogPrint("InstallDriver OpenSCManager ERR,LastErr = %d", static_cast<int>(::GetLastError()));
    return 0;
  }
  ScopedServiceHandle service(::OpenServiceA(manager.Get(), service_name, SERVICE_ALL_ACCESS));
  if (service) {
    SERVICE_STATUS status = {};
    if (::QueryServiceStatus(service.Get(), &status) && status.dwCurrentState == SERVICE_RUNNING) {
      ::ControlService(service.Get(), SERVICE_CONTROL_STOP, &status);
      // This wait comes before the polling and has the same length, so a driver that stays
      // stop-pending costs 1 + 4 = 5 waits of one second. Reaching the limit is only logged, and
      // the reconfiguration still goes ahead.
      MonitorWait(1000);
      if (!WaitWhileStopPending(service.Get(), &status, 4, 1000))
        LogPrint("!!!CKovGuardService::InstallDriver() Stop service:%s Fail!", service_name);
    }
    // Null leaves a setting as it is: an existing driver keeps its load order group and
    // dependencies, and those two parameters count only for a new one.
    if (!::ChangeServiceConfigA(service.Get(), SERVICE_NO_CHANGE, start_type, SERVICE_NO_CHANGE, image_path,
                                nullptr, nullptr, nullptr, nullptr, nullptr, service_name)) {
      LogPrint("InstallDriver ChangeServiceConfig ERR,LastErr = %d", static_cast<int>(::GetLastError()));
      return 0;
    }
    // The result is that of the start. A driver that did not stop in time cannot be started again,
    // so it gives 0 although its configuration was changed.
    return ::StartServiceA(service.Get(), 0, nullptr) ? 1 : 0;
  }
  // Still the error of the failed OpenServiceA, as nothing else has been called since. Only a
  // missing service leads to creation; a refusal such as access denied ends here.
  const DWORD error = ::GetLastError();
  if (error != ERROR_SERVICE_DOES_NOT_EXIST) {
    LogPrint("InstallDriver OpenService ERR,LastErr = %d", static_cast<int>(error));
    return 0;
  }
  // A new driver is not started: it starts with the system.
  service.Reset(::CreateServiceA(manager.Get(), service_name, service_name, SERVICE_ALL_ACCESS,
                                 SERVICE_KERNEL_DRIVER, start_type, SERVICE_ERROR_NORMAL, image_path,
                                 load_order_group, nullptr, dependencies, nullptr, nullptr));
  return service ? 1 : 0;
}

int UnInstallDriver(const char* service_name) { return CmdRemoveService(service_name); }

}  // namespace kov
