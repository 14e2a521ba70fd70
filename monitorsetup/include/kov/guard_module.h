// The monitor setup module KovGuard.dll as the suite's module host sees it.
// The host loads the library, gets one module object from QueryModuleObj,
// calls its operations and hands it back through ReleaseObj.
//
// The operations are called through the virtual table in the order declared
// here; never reorder them. Every operation returns 0 unless its comment
// says otherwise.
//
// Calling conventions (they matter on i686 only): the host is built with the
// usual compiler defaults, so both exports are cdecl and the operations are
// plain member calls (thiscall, the object in ECX, the callee pops its
// arguments). The destructor slot takes its flags like a deleting destructor.
#pragma once

#include <windows.h>

namespace kov {

class IGuardModule {
 public:
  virtual int ReservedA(int value) = 0;
  virtual int ReservedB(int value) = 0;
  // Records the monitor program path (a path naming KOVGUARDD.EXE) and the
  // monitor folder (the folder of a path naming KOVGUARDD.EXE or KOVGUARD.EXE).
  virtual int SetProductFile(const char* path) = 0;
  virtual int ReservedC() = 0;
  // Applies UpVnMon.dat and UpVnUser.dat of the monitor folder to the rule
  // databases, version by version.
  virtual int UpgradeRuleDatabases() = 0;
  // Stops and removes the monitor service and the driver.
  virtual int Uninstall() = 0;
  virtual int ReservedD(int a, int b, int c) = 0;
  // Starts the monitor service and waits up to 30 s for it; installs service
  // and driver and starts again when it does not come up.
  virtual int ModuleStart(int ignored) = 0;
  // Stops the monitor (hub message 110, or control 130 without a hub) and
  // waits up to 60 s for it.
  virtual int ModuleStop() = 0;
  // Installs driver and monitor service, then copies the shipped databases
  // over the live ones.
  virtual int InstallAndRestore() = 0;
  virtual int ReservedE() = 0;
  virtual int ReservedF() = 0;
  // Destroys the object (the slot of the destructor; ReleaseObj calls it).
  virtual int Destroy(int flags) = 0;
  virtual int ReservedG(int value) = 0;

 protected:
  ~IGuardModule() = default;
};

// The host holds nothing but the pointer to the operation table.
static_assert(sizeof(IGuardModule) == sizeof(void*), "IGuardModule is one table pointer");

// Exports of KovGuard.dll, resolved by name with GetProcAddress.
using QueryModuleObjProc = IGuardModule*(__cdecl*)();
using ReleaseObjProc = int(__cdecl*)(IGuardModule* module);
constexpr char kGuardModuleLibrary[] = "KovGuard.dll";
constexpr char kQueryModuleObjExport[] = "QueryModuleObj";
constexpr char kReleaseObjExport[] = "ReleaseObj";

}  // namespace kov
