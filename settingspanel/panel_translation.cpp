/*
 * Keeps the running panel's language service and passes it on with the right block number.
 */
#include "panel_translation.h"

#include "kov/ui/dialog_translation.h"
#include "kov/ui/strings.h"

namespace kov::panel {
namespace {
// Not owned; ShowPanelOnce clears it before unloading the service.
ILanguageService* g_language = nullptr;
}  // namespace

void SetPanelLanguage(ILanguageService* service) { g_language = service; }

ILanguageService* PanelLanguage() { return g_language; }

std::wstring PanelText(UINT id) { return ui::LoadText(id, g_language, kPanelLanguageBlock); }

void TranslatePanelDialog(HWND dialog, UINT template_id, ILanguageService* service) {
  ui::TranslateDialogBlock(dialog, PanelDialogBlock(template_id), service);
}

}  // namespace kov::panel
