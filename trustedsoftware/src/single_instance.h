// The trusted-software dialog runs once per machine session: a named mutex
// held while ShowDialog runs, and a window property of the same name on the
// dialog, by which a second ShowDialog finds the open dialog and brings it
// forward.
#pragma once

#include <windows.h>

#include "kov/win_handles.h"

namespace kov::trust {

constexpr char kDialogInstanceName[] = "{5B0C2D8E-4A71-4e39-A2F6-8C1D3E7B9A05}";

class DialogInstance {
 public:
  // Creates (or opens) the mutex, reachable by every local user.
  DialogInstance();
  DialogInstance(const DialogInstance&) = delete;
  DialogInstance& operator=(const DialogInstance&) = delete;

  // True when another dialog already holds the name; that dialog's window,
  // when one is found, is then restored and brought to the foreground.
  bool AnotherIsOpen() const { return another_; }

  // Marks `dialog` as the open dialog (and RemoveMark before it goes).
  static void Mark(HWND dialog);
  static void RemoveMark(HWND dialog);
  // The first top-level window in z-order that carries the mark, or null.
  static HWND FindMarked();

 private:
  ScopedHandle mutex_;
  bool another_ = false;
};

}  // namespace kov::trust
