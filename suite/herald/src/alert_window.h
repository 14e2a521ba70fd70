// The alert window of Herald.exe: what happened, the files the crashed program
// left with their sizes, the report address, a button that opens the files'
// folder and one that closes the window.
#pragma once

#include <windows.h>

#include <string>

#include "handoff_file.h"
#include "kov/language_service.h"

namespace kov {

// Herald.exe's texts in the language service.
constexpr unsigned kHeraldLanguageBlock = 3400000;

class AlertWindow {
 public:
  static const wchar_t kClassName[];
  enum { kOpenFolderId = 101, kFileListId = 102 };

  // `language`: the suite's language service (null: the built-in Chinese texts).
  explicit AlertWindow(const HandoffFile& handoff, ILanguageService* language = nullptr)
      : handoff_(handoff), language_(language) {}
  ~AlertWindow();
  AlertWindow(const AlertWindow&) = delete;
  AlertWindow& operator=(const AlertWindow&) = delete;

  // Creates and shows the window. Returns false when it cannot.
  bool Create(HINSTANCE instance, int show);
  // Runs the message loop until the window is closed.
  int Run();

  // The text of an alert text id ("240009" title, "240010" content); other ids as they are.
  std::wstring TextOf(const std::wstring& id) const;
  // "1234 bytes" or "missing".
  std::wstring SizeText(const std::wstring& file) const;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void OnCreate();
  void OpenFolder() const;

  // Text `id` of the program's block, or `built_in` (Chinese).
  std::wstring Text(unsigned id, const wchar_t* built_in) const;

  HandoffFile handoff_;
  ILanguageService* language_ = nullptr;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
};

}  // namespace kov
