// Translating a dialog from a block of the language service: control texts by
// control id, the caption as text 1000 of the block. The one translator of the
// suite's dialogs (the UI environment's, the panel's and the service's own).
#pragma once

#include <windows.h>

#include "kov/language_service.h"

namespace kov::ui {

// Sets the texts of `block` on the dialog's own controls (its direct
// children, by control id) and on its caption. Nested dialogs translate
// themselves from their own blocks, the inner windows of composite controls
// (a drop-down combo's edit) keep theirs, and so do controls the block has no
// text for. Nothing without a service. True when the caption was set.
bool TranslateDialogBlock(HWND dialog, unsigned block, ILanguageService* service);

}  // namespace kov::ui
