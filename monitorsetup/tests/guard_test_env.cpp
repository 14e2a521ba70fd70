/*
 * Gives the setup tests a product whose log they can read, services that are cleaned up around
 * each test, and control over the module's waits. Service helpers look the service up by name on
 * each call, so they see changes made by the module or by the service's own process. Wait counting
 * rests on global state behind a lock, because the installed wait function is a plain function
 * without an object; only one CountedWaits should therefore live at a time.
 */
#include "guard_test_env.h"

#include <map>
#include <mutex>
#include <sstream>

#include "kov/debug_log.h"
#include "kov/win_handles.h"
#include "monitor_wait.h"

namespace guard_test {

std::string ServiceProgram() { return BinDir() + "\\Kovguardd.exe"; }

LoggedProduct::LoggedProduct() : log_path_(folders_.DataFile("guard.log")) {
  kov_test::WriteFileText(
      folders_.DataFile("KOV.INI"),
      "[DEBUG]\r\nLEVEL=0xFF\r\nOUTPUT=1\r\nLOGSIZE=4096\r\nLOGNAME=" + log_path_ + "\r\n");
  kov::LogWrite(nullptr, 0, 0, 0, nullptr);  // read the new settings at once
}

std::string LoggedProduct::LogText() const { return kov_test::ReadFileText(log_path_); }

// Matches substrings and counts a line once however often the text occurs in it. "Kovguardd: stop
// requested" thus counts stops by control 130 and by hub message 110 alike.
int LoggedProduct::CountLines(const std::string& text) const {
  std::istringstream lines(LogText());
  std::string line;
  int count = 0;
  while (std::getline(lines, line))
    if (line.find(text) != std::string::npos) ++count;
  return count;
}

ServiceCleanup::ServiceCleanup(std::vector<std::string> names) : names_(std::move(names)) {
  for (const auto& name : names_) RemoveServiceNow(name);
}

// Tests declare this object after their LoggedProduct, so it is destroyed first and the services
// are gone before the folders they log to.
ServiceCleanup::~ServiceCleanup() {
  for (const auto& name : names_) RemoveServiceNow(name);
}

void RemoveServiceNow(const std::string& name) {
  kov::ScopedServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager) return;
  kov::ScopedServiceHandle service(::OpenServiceA(manager.Get(), name.c_str(), SERVICE_ALL_ACCESS));
  if (!service) return;
  SERVICE_STATUS_PROCESS status = {};
  DWORD needed = 0;
  // Refreshes `status` on each call. The extended query is used because it also reports the
  // process id needed to end a service that does not stop.
  auto query = [&] {
    return ::QueryServiceStatusEx(service.Get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                  sizeof(status), &needed) != FALSE;
  };
  // Ask it to stop whenever it accepts the request (a starting service
  // accepts none until it runs), for at most 8 seconds.
  for (int i = 0; i < 80 && query() && status.dwCurrentState != SERVICE_STOPPED; ++i) {
    if (status.dwCurrentState == SERVICE_RUNNING) {
      SERVICE_STATUS plain = {};
      ::ControlService(service.Get(), SERVICE_CONTROL_STOP, &plain);
    }
    ::Sleep(100);
  }
  if (query() && status.dwCurrentState != SERVICE_STOPPED && status.dwProcessId) {
    // A service held in a pending state by a test mode: end its process.
    kov::ScopedHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, status.dwProcessId));
    if (process) {
      ::TerminateProcess(process.Get(), 1);
      ::WaitForSingleObject(process.Get(), 5000);
    }
    // The service manager notices the ended process with some delay, so allow it up to 5 more
    // seconds to report the service as stopped.
    for (int i = 0; i < 50 && query() && status.dwCurrentState != SERVICE_STOPPED; ++i) ::Sleep(100);
  }
  ::DeleteService(service.Get());
  // Our own handle would keep the deleted service registered. The loop below then waits up to 5
  // seconds for the name to vanish, since creating a service under a name still marked for
  // deletion fails.
  service.Reset();
  for (int i = 0; i < 50; ++i) {
    kov::ScopedServiceHandle again(::OpenServiceA(manager.Get(), name.c_str(), SERVICE_QUERY_STATUS));
    if (!again) break;
    ::Sleep(100);
  }
}

DWORD ServiceState(const std::string& name) {
  kov::ScopedServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
  kov::ScopedServiceHandle service(manager ? ::OpenServiceA(manager.Get(), name.c_str(), SERVICE_QUERY_STATUS)
                                           : nullptr);
  SERVICE_STATUS status = {};
  // No service state has the value 0, so it cannot be confused with a real one. It also covers a
  // manager or service that could not be opened or queried.
  if (!service || !::QueryServiceStatus(service.Get(), &status)) return 0;
  return status.dwCurrentState;
}

bool WaitForServiceState(const std::string& name, DWORD state, DWORD timeout_ms) {
  const DWORD start = ::GetTickCount();
  while (ServiceState(name) != state) {
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 gives
    // 32 ms. The state is tested first, so a service already there succeeds even with a timeout of
    // 0.
    if (::GetTickCount() - start > timeout_ms) return false;
    ::Sleep(50);
  }
  return true;
}

ServiceConfig QueryConfig(const std::string& name) {
  ServiceConfig result;
  kov::ScopedServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
  kov::ScopedServiceHandle service(manager ? ::OpenServiceA(manager.Get(), name.c_str(), SERVICE_QUERY_CONFIG)
                                           : nullptr);
  if (!service) return result;
  // The structure's texts lie in this same buffer, hence the room beyond its own size and the
  // copies into strings before returning.
  std::vector<char> buffer(8192);
  DWORD needed = 0;
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
  if (!::QueryServiceConfigA(service.Get(), config, static_cast<DWORD>(buffer.size()), &needed))
    return result;
  result.exists = true;
  result.type = config->dwServiceType;
  result.start_type = config->dwStartType;
  result.command_line = config->lpBinaryPathName ? config->lpBinaryPathName : "";
  result.group = config->lpLoadOrderGroup ? config->lpLoadOrderGroup : "";
  result.display_name = config->lpDisplayName ? config->lpDisplayName : "";
  // Each name ends with a null and an empty name ends the list, so "A\0B\0\0" becomes "A|B".
  for (const char* d = config->lpDependencies; d && *d; d += strlen(d) + 1) {
    if (!result.dependencies.empty()) result.dependencies += "|";
    result.dependencies += d;
  }
  return result;
}

namespace {

std::mutex g_waits_lock;
std::map<DWORD, int> g_waits;
bool g_really_wait = false;

void CountWait(DWORD milliseconds) {
  bool really_wait;
  {
    std::lock_guard<std::mutex> lock(g_waits_lock);
    ++g_waits[milliseconds];
    // Copied under the lock so that the pause happens outside it and Count() is not blocked by a
    // long wait.
    really_wait = g_really_wait;
  }
  if (really_wait) ::Sleep(milliseconds);
}

}  // namespace

CountedWaits::CountedWaits(bool really_wait) {
  {
    std::lock_guard<std::mutex> lock(g_waits_lock);
    g_waits.clear();
    g_really_wait = really_wait;
  }
  kov::SetMonitorWaitFunction(&CountWait);
}

CountedWaits::~CountedWaits() { kov::SetMonitorWaitFunction(nullptr); }

// Durations are kept apart: the 200 ms wait of CmdStopService does not show up among its 31 waits
// of 1000 ms.
int CountedWaits::Count(DWORD milliseconds) const {
  std::lock_guard<std::mutex> lock(g_waits_lock);
  const auto it = g_waits.find(milliseconds);
  return it == g_waits.end() ? 0 : it->second;
}

// Creating an event whose name already exists opens that one and ignores the requested initial
// state. The reset makes sure that a signal left from an earlier hold does not release the service
// at once.
PendingHold::PendingHold(const char* name) : name_(name), event_(::CreateEventA(nullptr, TRUE, FALSE, name)) {
  ::ResetEvent(event_.Get());
}

}  // namespace guard_test
