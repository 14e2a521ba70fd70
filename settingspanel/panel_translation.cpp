#include "panel_translation.h"

#include "kov/ui/strings.h"

namespace kov::panel {
namespace {
constexpr int kTextSize = 1024;
ILanguageService* g_language = nullptr;
}  // namespace

void SetPanelLanguage(ILanguageService* service) { g_language = service; }

ILanguageService* PanelLanguage() { return g_language; }

std::wstring PanelText(UINT id) { return ui::LoadText(id, g_language, kPanelLanguageBlock); }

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

void TranslatePanelDialog(HWND dialog, UINT template_id, ILanguageService* service) {
  TranslateDialogBlock(dialog, PanelDialogBlock(template_id), service);
}

}  // namespace kov::panel
