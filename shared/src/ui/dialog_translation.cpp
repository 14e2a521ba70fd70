#include "kov/ui/dialog_translation.h"

#include <vector>

namespace kov::ui {

bool TranslateDialogBlock(HWND dialog, unsigned block, ILanguageService* service) {
  if (!dialog || !service) return false;
  std::vector<wchar_t> text(kLanguageTextSize);
  // Direct children only: a nested dialog is a child window too, and its
  // controls' ids may mean something else in this template.
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    const int id = ::GetDlgCtrlID(child);
    if (id == 0) continue;
    if (service->GetTextW(block, static_cast<unsigned>(id), text.data(), kLanguageTextSize) > 0)
      ::SetWindowTextW(child, text.data());
  }
  if (service->GetTextW(block, kCaptionTextId, text.data(), kLanguageTextSize) <= 0) return false;
  ::SetWindowTextW(dialog, text.data());
  return true;
}

}  // namespace kov::ui
