// A dialog's link to the language service of "VnCommon.dll": loads it,
// selects the dialog's block of texts and translates the dialog.
#pragma once

#include <windows.h>

#include <string>

#include "kov/language_service.h"
#include "kov/win_handles.h"

namespace kov::ui {

class LanguagePart {
 public:
  LanguagePart() = default;
  ~LanguagePart() { Unload(); }
  LanguagePart(const LanguagePart&) = delete;
  LanguagePart& operator=(const LanguagePart&) = delete;

  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool Enabled() const { return enabled_; }
  // When enabled: loads "VnCommon.dll", takes object 10 and starts it.
  // Without library, export or object the dialog keeps its resource texts.
  void Load();
  void Unload();
  ILanguageService* Service() const { return service_; }
  unsigned Block() const { return block_; }

  // Selects the block named for "<host>.<short name>", else "<short name>".
  void SelectModule(const std::string& host, const std::string& short_name);
  // Sets the texts of the block on the window's controls and caption.
  void TranslateWindow(HWND window);
  // The text block + id, or `fallback` when the service has none.
  std::wstring GetString(unsigned id, const wchar_t* fallback) const;
  std::string GetStringA(unsigned id, const char* fallback) const;
  // The string `id` of `module`'s string table (null: ResourceModule()),
  // replaced by the block's text `id` when the service has one.
  std::wstring LoadText(UINT id, HINSTANCE module = nullptr) const;

 private:
  bool enabled_ = true;
  ScopedLibrary library_;
  ILanguageService* service_ = nullptr;
  unsigned block_ = 0;
};

}  // namespace kov::ui
