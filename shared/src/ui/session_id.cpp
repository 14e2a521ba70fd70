/*
 * Reports the Windows session of the current process. The system function is looked up at run
 * time, and its absence still returns 0; only a failure to load kernel32.dll returns 1.
 */
#include "kov/library_export.h"
#include "kov/library_load.h"
#include "kov/ui/session_id.h"

#include <windows.h>

#include "kov/debug_log.h"
#include "kov/win_handles.h"

namespace kov::ui {

int GetSessionID(unsigned* out) {
  LogPrintLevel(kLogAction, "enter GetSessionID");
  // Cleared first, so a caller that ignores the return value reads session 0 when the lookup
  // fails.
  if (out) *out = 0;
  ScopedLibrary kernel32(LoadSystemLibrary("kernel32.dll"));
  if (!kernel32) {
    LogPrintLevel(kLogFatal, "GetSessionID::LoadLibrary(\"kernel32.dll\") fail");
    return 1;
  }
  using ProcessIdToSessionIdFn = BOOL(WINAPI*)(DWORD, DWORD*);
  auto to_session = GetExport<ProcessIdToSessionIdFn>(kernel32.Get(), "ProcessIdToSessionId");
  LogPrintLevel(kLogAction, "hKernel32=%d, ProcessIdToSessionId=%d",
                static_cast<int>(reinterpret_cast<INT_PTR>(kernel32.Get())),
                static_cast<int>(reinterpret_cast<INT_PTR>(to_session)));
  if (to_session && out) {
    DWORD session = 0;
    if (to_session(::GetCurrentProcessId(), &session)) *out = session;
  }
  LogPrintLevel(kLogAction, "GetSessionID");
  return 0;
}

}  // namespace kov::ui
