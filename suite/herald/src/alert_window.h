// The alert window of Herald.exe: what happened, the files the crashed program
// left with their sizes, the report address, a button that opens the files'
// folder and one that closes the window.
#pragma once

#include <windows.h>

#include <string>

#include "handoff_file.h"

namespace kov {

class AlertWindow {
 public:
  static const wchar_t kClassName[];
  enum { kOpenFolderId = 101, kFileListId = 102 };

  explicit AlertWindow(const HandoffFile& handoff) : handoff_(handoff) {}
  ~AlertWindow();
  AlertWindow(const AlertWindow&) = delete;
  AlertWindow& operator=(const AlertWindow&) = delete;

  // Creates and shows the window. Returns false when it cannot.
  bool Create(HINSTANCE instance, int show);
  // Runs the message loop until the window is closed.
  int Run();

  // The text of an alert text id ("240009" title, "240010" content); other ids as they are.
  static std::wstring TextOf(const std::wstring& id);
  // "1 234 bytes" or "missing".
  static std::wstring SizeText(const std::wstring& file);

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void OnCreate();
  void OpenFolder() const;

  HandoffFile handoff_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
};

}  // namespace kov
