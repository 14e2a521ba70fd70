// KovPanel.dll's editors behind the page buttons: the list editor of
// ListPane.dll and the mail port dialog.
#pragma once

namespace kov::panel {

// Sets the outside editors of outside_editors.h for this process.
void InstallOutsideEditors();

}  // namespace kov::panel
