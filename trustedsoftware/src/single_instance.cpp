/*
 * Lets a second dialog detect the first through a named mutex and bring its window forward through
 * a window property. The mutex handle lives as long as the DialogInstance, so the object must
 * outlast the dialog it stands for.
 */
#include "single_instance.h"

#include "kov/all_users_security.h"

namespace kov::trust {

DialogInstance::DialogInstance() {
  AllUsersSecurity security(SharedObjectKind::kMutex);
  HANDLE mutex = ::CreateMutexA(security.Get(), FALSE, kDialogInstanceName);
  // Read before Reset, since later calls may overwrite the last error.
  const DWORD error = ::GetLastError();
  mutex_.Reset(mutex);
  // Access denied also means the mutex exists: this caller just may not open it.
  if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) return;
  another_ = true;
  HWND open = FindMarked();
  if (!open) return;
  if (::IsIconic(open)) {
    ::ShowWindow(open, SW_RESTORE);
  } else if (::IsZoomed(open)) {
    ::ShowWindow(open, SW_SHOWMAXIMIZED);
  }
  ::ShowWindow(open, SW_SHOW);
  ::SetForegroundWindow(open);
}

void DialogInstance::Mark(HWND dialog) {
  ::SetPropA(dialog, kDialogInstanceName, reinterpret_cast<HANDLE>(1));
}

void DialogInstance::RemoveMark(HWND dialog) { ::RemovePropA(dialog, kDialogInstanceName); }

HWND DialogInstance::FindMarked() {
  for (HWND window = ::GetWindow(::GetDesktopWindow(), GW_CHILD); window;
       window = ::GetWindow(window, GW_HWNDNEXT)) {
    if (::GetPropA(window, kDialogInstanceName)) return window;
  }
  return nullptr;
}

}  // namespace kov::trust
