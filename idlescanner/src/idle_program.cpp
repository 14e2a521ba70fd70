/*
 * Runs one screen-saver scan from start to exit code. Without the right switch, or when a named
 * event shows that another scan is running, it returns 0 before COM is started. Otherwise it holds
 * its own event for the whole run, so that a second instance sees it, and takes the scan object
 * through Init, Scan and Uninit in that order.
 */
#include "kov/idle/idle_program.h"

#include <objbase.h>

#include <string>

#include "kov/all_users_security.h"
#include "kov/debug_log.h"
#include "kov/idle/command_line.h"

namespace kov {

const wchar_t kTimerScanEventId[] = L"{3D5A7C21-6E4B-4f10-8A2C-5B7E9D1F0A31}";
const wchar_t kScreenSaverScanEventId[] = L"{6C2E8F40-1B7D-4a95-9E3F-2D4C6A8B0E52}";

// Records success in com_, so that Term calls CoUninitialize only to match a CoInitialize that
// worked.
HRESULT IdleComModule::Init(HINSTANCE instance) {
  const HRESULT result = ::CoInitialize(nullptr);
  if (FAILED(result)) return result;
  com_ = true;
  instance_ = instance;
  return S_OK;
}

void IdleComModule::Term() {
  if (com_) ::CoUninitialize();
  com_ = false;
  instance_ = nullptr;
}

namespace {

// Creates the event `name` that every local user may open (unnamed on
// systems without that security model). *found: another process has it.
ScopedHandle CreateScanEvent(const std::wstring& name, bool* found) {
  const bool nt = (::GetVersion() & 0x80000000u) == 0;
  AllUsersSecurity security(SharedObjectKind::kEvent);
  SECURITY_ATTRIBUTES* attributes = security.Get();
  if (attributes) attributes->bInheritHandle = TRUE;
  ::SetLastError(ERROR_SUCCESS);
  ScopedHandle event(::CreateEventW(attributes, TRUE, FALSE, nt ? name.c_str() : nullptr));
  // Read before any other call can change it. Access denied counts as found too: the event exists
  // but cannot be opened.
  const DWORD error = ::GetLastError();
  *found = (event && error == ERROR_ALREADY_EXISTS) || (!event && error == ERROR_ACCESS_DENIED);
  return event;
}

}  // namespace

int RunIdleScanner(HINSTANCE instance, const wchar_t* command_line, const IdleScanOptions& options) {
  LogPrint("KovIdle.exe enter WinMain Proc In Thread %lx ", ::GetCurrentThreadId());
  if (!HasScreenSaverSwitch(command_line)) {
    LogPrint("KovIdle.exe need Run with commandline as \"-ScreenSaver\"");
    return 0;
  }

  bool local_timer = false, global_timer = false;
  // Only a probe: the returned handle is dropped at once, so this program leaves no timer event
  // behind.
  CreateScanEvent(kTimerScanEventId, &local_timer);
  if (local_timer) LogPrint("KovIdle.exe detect another timer scanning runing");
  CreateScanEvent(std::wstring(L"Global\\") + kTimerScanEventId, &global_timer);
  if (global_timer) LogPrint("KovIdle.exe detect another timer scanning runing in another session");
  if (local_timer || global_timer) return 0;

  bool other_idle = false;
  // Unlike the probes, this handle is kept until the scan has ended.
  ScopedHandle instance_event =
      CreateScanEvent(std::wstring(L"Global\\") + kScreenSaverScanEventId, &other_idle);
  if (other_idle) {
    LogPrint("KovIdle.exe detect another screensaver scanner runing");
    return 0;
  }

  IdleComModule module;
  const HRESULT result = module.Init(instance);
  if (FAILED(result)) {
    LogPrint("Fail in  _Module.Init(NULL, hInstance) ");
    // The failed COM result becomes the exit code.
    return static_cast<int>(result);
  }
  {
    CKovIdlerScan scan(options);
    if (scan.Init()) {
      scan.Scan();
      scan.Uninit();
    }
    module.Term();
    instance_event.Reset();
    LogPrint("KovIdle.exe outer WinMain Proc In Thread %lx ", ::GetCurrentThreadId());
  }
  return 0;
}

}  // namespace kov
