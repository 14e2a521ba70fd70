// The editors the pages open but this library does not hold: the list editor
// of ListPane.dll (file monitor white lists, mail black and white lists) and
// the mail port dialog. Whoever links them in sets the functions once; until
// then the buttons open nothing.
#pragma once

#include <windows.h>

namespace kov::panel {

enum class OutsideEditor {
  kFileWhiteLists,  // "mfilew.bwl" and "mdirw.bwl", title string 3112
  kMailSpamLists,   // "gmailb.bwl" and "gmailw.bwl", title string 3113
  kMailPorts,       // the mail port dialog
};

// Runs the editor modally over `owner`.
using OutsideEditorFn = void (*)(HWND owner);

void SetOutsideEditor(OutsideEditor editor, OutsideEditorFn run);
// Runs the editor set for `editor`; false when none is set.
bool RunOutsideEditor(OutsideEditor editor, HWND owner);

}  // namespace kov::panel
