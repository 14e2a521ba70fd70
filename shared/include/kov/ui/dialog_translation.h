// Translating a dialog from a block of the language service: control texts by
// control id, the caption as text 1000 of the block.
#pragma once

#include <windows.h>

#include "kov/language_service.h"

namespace kov::ui {

// Sets the texts of `block` on the dialog's own controls (its direct
// children, by control id) and on its caption. Nested dialogs translate
// themselves from their own blocks, and controls the block has no text for
// keep theirs. Nothing without a service.
void TranslateDialogBlock(HWND dialog, unsigned block, ILanguageService* service);

}  // namespace kov::ui
