// The module object of KovGuard.dll: starts, stops, installs, removes and
// upgrades the behaviour monitor for the suite's module host.
#pragma once

#include <windows.h>

#include "kov/guard_module.h"

namespace kov {

// 1 when either running mutex of the monitor service exists. `global_names`
// selects the "Global\" names of Windows 2000 and later.
int IsMonitorRunning(bool global_names);

// Starts the monitor service; when that fails, re-registers it for the
// monitor program path (own process) and starts it once more.
int RestartMonitorService(const char* program_path);

// Stops a running monitor: hub message 110 through `hub_library`, or control
// 130 when there is no connected hub; then waits up to 60 s for the running
// mutexes to go. A monitor that is not running gets installed (on NT) instead.
void StopMonitor(const char* hub_library, bool is_nt, bool global_names);

class CKovGuardModule final : public IGuardModule {
 public:
  CKovGuardModule();

  int ReservedA(int value) override;
  int ReservedB(int value) override;
  int SetProductFile(const char* path) override;
  int ReservedC() override;
  int UpgradeRuleDatabases() override;
  int Uninstall() override;
  int ReservedD(int a, int b, int c) override;
  int ModuleStart(int ignored) override;
  int ModuleStop() override;
  int InstallAndRestore() override;
  int ReservedE() override;
  int ReservedF() override;
  int Destroy(int flags) override;
  int ReservedG(int value) override;

  // First word: the result of the last service start of ModuleStart (1/0).
  const DWORD* Status() const { return status_; }
  const char* MonitorProgramPath() const { return program_path_; }
  bool IsNT() const { return is_nt_; }
  bool IsNT5Plus() const { return is_nt5_plus_; }

 private:
  ~CKovGuardModule() = default;

  DWORD status_block_[5] = {1, 0, 0, 0, 0};
  DWORD* status_ = status_block_;
  bool is_nt_ = false;
  bool is_nt5_plus_ = false;
  char program_path_[MAX_PATH] = {};
};

}  // namespace kov
