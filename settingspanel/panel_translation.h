// The settings panel's texts in the language service. The panel's strings
// sit in block kPanelLanguageBlock under their string table ids; every dialog
// template has a block of its own, kPanelLanguageBlock + template id, holding
// its control texts by control id and its caption as text 1000, so that twin
// dialogs (the file and mail pages) can word the same control differently.
#pragma once

#include <windows.h>

#include <string>

#include "kov/language_service.h"

namespace kov::panel {

constexpr unsigned kPanelLanguageBlock = 2800000;

constexpr unsigned PanelDialogBlock(UINT template_id) { return kPanelLanguageBlock + template_id; }

// The language service the panel's texts come from while a panel runs; null
// (the default) leaves the string tables' texts.
void SetPanelLanguage(ILanguageService* service);
ILanguageService* PanelLanguage();

// The panel's string `id`: the language service's text of kPanelLanguageBlock
// when it has one, else the string table's.
std::wstring PanelText(UINT id);

// Sets the texts of the template's block on the dialog's own controls and on
// its caption. Dialogs placed inside it (pages, sub pages) keep their texts:
// they translate themselves from their own blocks. Controls without a text in
// the block, and every control without a service, keep the template's.
void TranslatePanelDialog(HWND dialog, UINT template_id, ILanguageService* service = PanelLanguage());

}  // namespace kov::panel
