// The panel's message boxes (configuration errors, range corrections): the
// application title as caption. A test replaces the box for one scope to see
// the text instead of a modal window.
#pragma once

#include <windows.h>

#include <string>

namespace kov::panel {

int PanelMessageBox(HWND owner, const std::wstring& text, UINT type = MB_OK);

// While it lives, PanelMessageBox calls `handler` instead of showing a box.
class ScopedMessageBoxHandler {
 public:
  using Handler = int (*)(void* context, HWND owner, const std::wstring& text, UINT type);
  ScopedMessageBoxHandler(Handler handler, void* context);
  ~ScopedMessageBoxHandler();
  ScopedMessageBoxHandler(const ScopedMessageBoxHandler&) = delete;
  ScopedMessageBoxHandler& operator=(const ScopedMessageBoxHandler&) = delete;

 private:
  Handler previous_handler_;
  void* previous_context_;
};

}  // namespace kov::panel
