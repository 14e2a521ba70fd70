// The idle scanner's run: the command-line rule, the checks for other timer
// and screen-saver scans, the COM module, one scan controller, and the exit.
#pragma once

#include <windows.h>

#include "kov/idle/kov_idler_scan.h"

namespace kov {

// Names of the suite's scan events (each also probed with "Global\" in front).
extern const wchar_t kTimerScanEventId[];
extern const wchar_t kScreenSaverScanEventId[];

// The program's COM module: COM for the main thread and the module's instance.
class IdleComModule {
 public:
  IdleComModule() = default;
  ~IdleComModule() { Term(); }
  IdleComModule(const IdleComModule&) = delete;
  IdleComModule& operator=(const IdleComModule&) = delete;

  HRESULT Init(HINSTANCE instance);
  void Term();
  HINSTANCE Instance() const { return instance_; }

 private:
  HINSTANCE instance_ = nullptr;
  bool com_ = false;
};

// WinMain's work. `command_line`: the whole command line, program name first.
int RunIdleScanner(HINSTANCE instance, const wchar_t* command_line, const IdleScanOptions& options);

}  // namespace kov
