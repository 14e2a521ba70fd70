// The debug viewer's window: class "VN_DEBUG_VIEW", a list of the lines
// received so far; every line is also printed and, on request, appended to
// files.
#pragma once

#include <windows.h>

#include <string>

#include "view_options.h"

namespace kov_debugview {

class DebugViewWindow {
 public:
  explicit DebugViewWindow(const ViewOptions& options) : options_(options) {}
  ~DebugViewWindow();
  DebugViewWindow(const DebugViewWindow&) = delete;
  DebugViewWindow& operator=(const DebugViewWindow&) = delete;

  // Registers the class and shows the window. False (with GetLastError set)
  // when the window cannot be made.
  bool Create(int show);
  // Runs until the window closes; returns the exit code (1 when the time
  // limit ended the run before the line limit was reached).
  int Run();

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnCopyData(const COPYDATASTRUCT* copy);
  void Show(const std::string& text);

  ViewOptions options_;
  HWND window_ = nullptr;
  HWND list_ = nullptr;
  unsigned lines_ = 0;
  int exit_code_ = 0;
};

}  // namespace kov_debugview
