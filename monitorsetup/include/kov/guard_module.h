// The monitor setup module KovGuard.dll as the suite's module host sees it.
// The host loads the library, gets one module object from QueryModuleObj,
// calls its operations and hands it back through ReleaseObj.
//
// The operations are called through the virtual table in the order declared
// here; never reorder them. Every operation returns 0 unless its comment
// says otherwise.
#pragma once

#include <windows.h>

namespace kov {

class IGuardModule {
 public:
  virtual int WINAPI ReservedA(int value) = 0;
  virtual int WINAPI ReservedB(int value) = 0;
  // Records the monitor program path (a path naming KOVGUARDD.EXE) and the
  // monitor folder (the folder of a path naming KOVGUARDD.EXE or KOVGUARD.EXE).
  virtual int WINAPI SetProductFile(const char* path) = 0;
  virtual int WINAPI ReservedC() = 0;
  // Applies UpVnMon.dat and UpVnUser.dat of the monitor folder to the rule
  // databases, version by version.
  virtual int WINAPI UpgradeRuleDatabases() = 0;
  // Stops and removes the monitor service and the driver.
  virtual int WINAPI Uninstall() = 0;
  virtual int WINAPI ReservedD(int a, int b, int c) = 0;
  // Starts the monitor service and waits up to 30 s for it; installs service
  // and driver and starts again when it does not come up.
  virtual int WINAPI ModuleStart(int ignored) = 0;
  // Stops the monitor (hub message 110, or control 130 without a hub) and
  // waits up to 60 s for it.
  virtual int WINAPI ModuleStop() = 0;
  // Installs driver and monitor service, then copies the shipped databases
  // over the live ones.
  virtual int WINAPI InstallAndRestore() = 0;
  virtual int WINAPI ReservedE() = 0;
  virtual int WINAPI ReservedF() = 0;
  // Destroys the object (the slot of the destructor; ReleaseObj calls it).
  virtual int WINAPI Destroy(int flags) = 0;
  virtual int WINAPI ReservedG(int value) = 0;

 protected:
  ~IGuardModule() = default;
};

// The host holds nothing but the pointer to the operation table.
static_assert(sizeof(IGuardModule) == sizeof(void*), "IGuardModule is one table pointer");

// Exports of KovGuard.dll, resolved by name with GetProcAddress.
using QueryModuleObjProc = IGuardModule*(WINAPI*)();
using ReleaseObjProc = int(WINAPI*)(IGuardModule* module);
constexpr char kGuardModuleLibrary[] = "KovGuard.dll";
constexpr char kQueryModuleObjExport[] = "QueryModuleObj";
constexpr char kReleaseObjExport[] = "ReleaseObj";

}  // namespace kov
