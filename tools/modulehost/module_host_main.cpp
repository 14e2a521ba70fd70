// KovModuleHost.exe: loads KovGuard.dll by name, as the suite's module host
// does, and calls the module object's operations named on its command line,
// in order, printing each result:
//   KovModuleHost.exe SetProductFile "C:\...\Kovguardd.exe" InstallAndRestore ModuleStart
//                     UpgradeRuleDatabases ModuleStop Uninstall
// Besides the operations it knows State (the monitor's services and running
// mutexes) and Versions (the rule databases' versions, through KovPolicy.dll).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kov/guard_module.h"
#include "kov/monitor_service_names.h"
#include "kov/mutex_probe.h"
#include "kov/policy_common.h"
#include "kov/win_handles.h"

namespace {

// Gives null when the export is missing, so callers test the result before calling it. Nothing
// checks that Proc matches the export's real signature and calling convention. The step through
// void* avoids compiler warnings about casting between unrelated function types.
template <typename Proc>
Proc LibraryProc(HMODULE library, const char* name) {
  return reinterpret_cast<Proc>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

// The default also covers 0, which is no service state: PrintServiceState passes it when the
// status query failed and left its zeroed structure untouched.
const char* StateName(DWORD state) {
  switch (state) {
    case SERVICE_STOPPED:
      return "stopped";
    case SERVICE_START_PENDING:
      return "start pending";
    case SERVICE_STOP_PENDING:
      return "stop pending";
    case SERVICE_RUNNING:
      return "running";
    case SERVICE_CONTINUE_PENDING:
      return "continue pending";
    case SERVICE_PAUSE_PENDING:
      return "pause pending";
    case SERVICE_PAUSED:
      return "paused";
    default:
      return "unknown";
  }
}

// Asks only for the rights to connect and to query, as nothing is changed here. A service that
// cannot be opened is reported as not installed.
void PrintServiceState(const char* service_name) {
  kov::ScopedServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
  kov::ScopedServiceHandle service(
      manager ? ::OpenServiceA(manager.Get(), service_name, SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG)
              : nullptr);
  if (!service) {
    std::printf("  service %-10s not installed\n", service_name);
    return;
  }
  SERVICE_STATUS status = {};
  ::QueryServiceStatus(service.Get(), &status);
  // QueryServiceConfig puts the strings behind the structure in this same buffer, and 8 KB is the
  // most it accepts. lpBinaryPathName points into the buffer, which therefore has to live until
  // the line is printed.
  char buffer[8192];
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer);
  DWORD needed = 0;
  const bool has_config = ::QueryServiceConfigA(service.Get(), config, sizeof(buffer), &needed);
  std::printf("  service %-10s %s, command line %s\n", service_name, StateName(status.dwCurrentState),
              has_config && config->lpBinaryPathName ? config->lpBinaryPathName : "?");
}

// Each mutex is probed separately, so the line can show one present and the other absent.
void PrintState() {
  PrintServiceState(kov::kMonitorServiceName);
  PrintServiceState(kov::kDriverServiceName);
  std::printf("  running mutexes: %s %s\n",
              kov::NamedMutexExists(kov::kRunningMutexGlobal1) ? "first present," : "first absent,",
              kov::NamedMutexExists(kov::kRunningMutexGlobal2) ? "second present" : "second absent");
}

// The stores are created by the library, so each is released inside the loop, while the library is
// still loaded.
void PrintVersions() {
  kov::ScopedLibrary library(::LoadLibraryA("kovpolicy.dll"));
  auto create =
      library ? LibraryProc<kov::CreateKovPolicyInterfaceProc>(library.Get(), "CreateKovPolicyInterface")
              : nullptr;
  if (!create) {
    std::printf("  rule store kovpolicy.dll not available\n");
    return;
  }
  const struct {
    int type;
    const char* name;
  } stores[] = {{kov::kMonitorRuleStoreType, "VnMon.db"}, {kov::kUserRuleStoreType, "VnUser.db"}};
  for (const auto& entry : stores) {
    kov::RuleStore* store = create(entry.type);
    // A type for which the library gives no store is skipped without a line.
    if (!store) continue;
    // The version is asked for only once the database is open; the store is released in either
    // case.
    if (store->OpenDatabase())
      std::printf("  %-9s version %d\n", entry.name, store->GetVersion());
    else
      std::printf("  %-9s cannot be opened\n", entry.name);
    store->Release();
  }
}

// Runs one word of the command line; `next` is the following word (the path
// of SetProductFile). Returns how many words it used, 0 for an unknown one.
int RunCommand(kov::IGuardModule* module, const char* word, const char* next) {
  // Unsigned subtraction of tick counts stays correct when the counter wraps to 0 after about 49.7
  // days.
  const DWORD start = ::GetTickCount();
  int result = 0;
  // Becomes 2 only for SetProductFile, the one command that takes the following word; the result
  // line uses it to decide whether to print that word.
  int used = 1;
  if (!_stricmp(word, "SetProductFile")) {
    if (!next) {
      std::printf("SetProductFile needs a path\n");
      return 0;
    }
    result = module->SetProductFile(next);
    used = 2;
  } else if (!_stricmp(word, "InstallAndRestore")) {
    result = module->InstallAndRestore();
  } else if (!_stricmp(word, "ModuleStart")) {
    result = module->ModuleStart(0);
  } else if (!_stricmp(word, "UpgradeRuleDatabases")) {
    result = module->UpgradeRuleDatabases();
  } else if (!_stricmp(word, "ModuleStop")) {
    result = module->ModuleStop();
  } else if (!_stricmp(word, "Uninstall")) {
    result = module->Uninstall();
  } else if (!_stricmp(word, "State")) {
    // State and Versions print their own lines and return early, as they have no operation result
    // or time to show.
    std::printf("State:\n");
    PrintState();
    return 1;
  } else if (!_stricmp(word, "Versions")) {
    std::printf("Versions:\n");
    PrintVersions();
    return 1;
  } else {
    std::printf("unknown command %s\n", word);
    return 0;
  }
  std::printf("%s%s%s -> %d (%.1f s)\n", word, used == 2 ? " " : "", used == 2 ? next : "", result,
              (::GetTickCount() - start) / 1000.0);
  // Output sent to a file or pipe is buffered; flushing makes this result visible before the next
  // operation starts, however long that takes.
  std::fflush(stdout);
  return used;
}

}  // namespace

// Exit code 1 means that the library, its exports or the module object could not be had, and 2 a
// bad command line. The numbers the operations return are only printed and do not affect the exit
// code.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf(
        "usage: KovModuleHost.exe command...\n"
        "commands: SetProductFile <path>, InstallAndRestore, ModuleStart, UpgradeRuleDatabases,\n"
        "          ModuleStop, Uninstall, State, Versions\n");
    return 2;
  }
  kov::ScopedLibrary library(::LoadLibraryA(kov::kGuardModuleLibrary));
  if (!library) {
    std::printf("cannot load %s (error %lu)\n", kov::kGuardModuleLibrary, ::GetLastError());
    return 1;
  }
  auto query = LibraryProc<kov::QueryModuleObjProc>(library.Get(), kov::kQueryModuleObjExport);
  auto release = LibraryProc<kov::ReleaseObjProc>(library.Get(), kov::kReleaseObjExport);
  // Both exports are required before an object is requested, so that one is never obtained without
  // the means to give it back.
  if (!query || !release) {
    std::printf("%s lacks %s or %s\n", kov::kGuardModuleLibrary, kov::kQueryModuleObjExport,
                kov::kReleaseObjExport);
    return 1;
  }
  kov::IGuardModule* module = query();
  if (!module) {
    std::printf("QueryModuleObj gave no module object\n");
    return 1;
  }
  int status = 0;
  // The words run from left to right, and the first unusable one ends the loop; operations already
  // done are not undone. With "SetProductFile <path> ModuleStart", i goes from 1 to 3 and then to
  // 4.
  for (int i = 1; i < argc;) {
    const int used = RunCommand(module, argv[i], i + 1 < argc ? argv[i + 1] : nullptr);
    if (!used) {
      status = 2;
      break;
    }
    i += used;
  }
  // Reached after a bad word too, since the loop breaks instead of returning. The object goes back
  // through the library's own export, and this must happen before the library is unloaded.
  std::printf("ReleaseObj -> %d\n", release(module));
  return status;
}
