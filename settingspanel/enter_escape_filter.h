// Enter and Escape never close a settings page or the custom level dialog.
// The dialog manager turns them into OK and Cancel before the focused
// control sees them; a message filter on the dialog's thread drops their
// WM_KEYDOWN first when it is meant for a marked dialog or a control inside
// one.
#pragma once

#include <windows.h>

#include "kov/win_handles.h"

namespace kov::panel {

struct HookTraits {
  using Value = HHOOK;
  static Value Invalid() { return nullptr; }
  static void Close(Value v) { ::UnhookWindowsHookEx(v); }
};

class EnterEscapeFilter {
 public:
  // Marks `dialog` and filters its thread's dialog messages from now on.
  void Attach(HWND dialog);
  // Takes the mark off and stops filtering (also done on destruction).
  void Detach();
  ~EnterEscapeFilter() { Detach(); }

  // True when the message is Enter or Escape for a marked dialog or a
  // control inside one.
  static bool Swallows(const MSG& message);

 private:
  HWND dialog_ = nullptr;
  ScopedResource<HookTraits> hook_;
};

}  // namespace kov::panel
