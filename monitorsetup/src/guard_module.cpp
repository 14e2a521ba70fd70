/*
 * Carries out the host's start, stop, install and upgrade orders by sequencing the service, hub,
 * install and rule helpers. SetProductFile has to come first with a path naming the monitor: it
 * fills the module-wide folder that installing, upgrading and restoring read, and the object's own
 * program path, which the re-registration needs. Whether the monitor runs is judged by its named
 * mutexes, and the operations return 0 whatever the helpers report.
 */
#include "guard_module.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "bounded_copy.h"
#include "hub_stop_request.h"
#include "kov/debug_log.h"
#include "kov/monitor_service_names.h"
#include "kov/mutex_probe.h"
#include "monitor_folder.h"
#include "monitor_install.h"
#include "monitor_wait.h"
#include "rule_upgrade.h"
#include "service_control.h"

namespace kov {
namespace {

constexpr int kStartTries = 30;  // one second each
constexpr int kStopWaits = 60;   // one second each

// The folder part of an upper-cased path: everything before its last
// backslash, found character by character so that the second byte of a
// double-byte character (which may be 0x5C) is never taken for one. A path
// without a backslash has no folder.
void CutAtLastBackslash(char* path) {
  // Starting at the first character empties a path without a backslash: D:\KOV\KOVGUARDD.EXE
  // becomes D:\KOV, KOVGUARDD.EXE becomes "".
  char* last_backslash = path;
  for (char* p = path; *p; p = ::CharNextA(p))
    if (*p == '\\') last_backslash = p;
  *last_backslash = '\0';
}

void ReadOsVersion(bool* is_nt, bool* is_nt5_plus) {
  OSVERSIONINFOEXA extended = {};
  extended.dwOSVersionInfoSize = sizeof(extended);
  OSVERSIONINFOA* info = reinterpret_cast<OSVERSIONINFOA*>(&extended);
  // The size field tells Windows which structure it gets; if both sizes are refused, the caller's
  // flags stay untouched.
  if (!::GetVersionExA(info)) {
    info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    if (!::GetVersionExA(info)) return;
  }
  *is_nt = info->dwPlatformId == VER_PLATFORM_WIN32_NT;
  *is_nt5_plus = *is_nt && info->dwMajorVersion >= 5;
}

}  // namespace

int IsMonitorRunning(bool global_names) {
  const bool first = NamedMutexExists(global_names ? kRunningMutexGlobal1 : kRunningMutexLocal1);
  LogPrint("ServiceRunning %d", first ? 1 : 0);
  const bool second = NamedMutexExists(global_names ? kRunningMutexGlobal2 : kRunningMutexLocal2);
  LogPrint("ServiceRunning %d", second ? 1 : 0);
  return first || second ? 1 : 0;
}

int RestartMonitorService(const char* program_path) {
  // The check below needs the last error of this call, so nothing may come between them.
  if (CmdStartService(kMonitorServiceName)) return 1;
  // Already running: the registration is not what kept it from starting.
  if (::GetLastError() == ERROR_SERVICE_ALREADY_RUNNING) return 0;
  if (!program_path || !*program_path) {
    LogPrint("RestartMonitorService: no monitor program path, service not registered again");
    return 0;
  }
  char command_line[MAX_PATH + 8] = {};
  std::snprintf(command_line, sizeof(command_line), "\"%s\"", program_path);
  CmdInstallServiceForce(command_line, kMonitorServiceName, kMonitorDisplayName, SERVICE_WIN32_OWN_PROCESS,
                         SERVICE_AUTO_START, kMonitorLoadOrderGroup);
  return CmdStartService(kMonitorServiceName);
}

void StopMonitor(const char* hub_library, bool is_nt, bool global_names) {
  if (!IsMonitorRunning(global_names)) {
    if (is_nt) InstallMonitor();
    return;
  }
  if (!SendHubStopRequest(hub_library)) CmdStopService(kMonitorServiceName, kMonitorStopControl);
  // The mutexes are checked before each wait: a monitor gone at the third check costs two seconds.
  for (int i = 0; i < kStopWaits && IsMonitorRunning(global_names); ++i) MonitorWait(1000);
  if (!is_nt) MonitorWait(5000);
}

CKovGuardModule::CKovGuardModule() { ReadOsVersion(&is_nt_, &is_nt5_plus_); }

int CKovGuardModule::ReservedA(int) { return 0; }
int CKovGuardModule::ReservedB(int) { return 0; }
int CKovGuardModule::ReservedC() { return 0; }
int CKovGuardModule::ReservedD(int, int, int) { return 0; }
int CKovGuardModule::ReservedE() { return 0; }
int CKovGuardModule::ReservedF() { return 0; }
int CKovGuardModule::ReservedG(int) { return 0; }

int CKovGuardModule::SetProductFile(const char* path) {
  if (!path) return 0;
  char upper[MAX_PATH] = {};
  CopyBounded(upper, sizeof(upper), path);
  ::CharUpperA(upper);  // double-byte aware in the ANSI code page
  // KOVGUARDD.EXE does not contain KOVGUARD.EXE, hence two tests; a path with only the latter
  // moves the folder and leaves program_path_ alone.
  const bool names_service = std::strstr(upper, "KOVGUARDD.EXE") != nullptr;
  if (names_service) CopyBounded(program_path_, sizeof(program_path_), path);
  if (names_service || std::strstr(upper, "KOVGUARD.EXE")) {
    CutAtLastBackslash(upper);
    SetMonitorFolder(upper);
  }
  return 0;
}

int CKovGuardModule::UpgradeRuleDatabases() {
  // The qualifier is needed: inside the class the plain name finds this member, which takes no
  // argument.
  kov::UpgradeRuleDatabases(MonitorFolder());
  return 0;
}

int CKovGuardModule::Uninstall() {
  if (is_nt_) RemoveMonitor();
  return 0;
}

int CKovGuardModule::ModuleStart(int) {
  if (!is_nt_) return 0;
  LogPrint("ModuleStart");
  CmdStartService(kMonitorServiceName);
  bool running = false;
  for (int i = 0; i < kStartTries; ++i) {
    running = IsMonitorRunning(is_nt5_plus_) != 0;
    if (running) break;
    MonitorWait(1000);
  }
  LogPrint("ModuleStart..end");
  // The loop ends with a wait, so this last check catches a monitor that came up during it, before
  // anything is reinstalled.
  if (!running && !IsMonitorRunning(is_nt5_plus_)) {
    InstallMonitor();
    // Written only on this path: a monitor that comes up by itself leaves the former value, 1 in a
    // new object.
    status_[0] = static_cast<DWORD>(RestartMonitorService(program_path_));
  }
  return 0;
}

int CKovGuardModule::ModuleStop() {
  StopMonitor(kSetupHubLibrary, is_nt_, is_nt5_plus_);
  return 0;
}

int CKovGuardModule::InstallAndRestore() {
  if (!is_nt_) return 0;
  InstallMonitor();
  RestoreRuleDatabases(MonitorFolder());
  return 0;
}

int CKovGuardModule::Destroy(int) {
  delete this;
  return 0;
}

}  // namespace kov
