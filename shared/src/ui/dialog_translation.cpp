#include "kov/ui/dialog_translation.h"

namespace kov::ui {
namespace {
constexpr int kTextSize = 1024;
}  // namespace

void TranslateDialogBlock(HWND dialog, unsigned block, ILanguageService* service) {
  if (!dialog || !service) return;
  wchar_t text[kTextSize];
  // Direct children only: a nested dialog is a child window too, and its
  // controls ids may mean something else in this template.
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    const int id = ::GetDlgCtrlID(child);
    if (id == 0) continue;
    if (service->GetTextW(block, static_cast<unsigned>(id), text, kTextSize) > 0)
      ::SetWindowTextW(child, text);
  }
  if (service->GetTextW(block, kCaptionTextId, text, kTextSize) > 0) ::SetWindowTextW(dialog, text);
}

}  // namespace kov::ui
