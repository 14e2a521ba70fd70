// Acting on a running settings panel as a user would, through window
// messages only (they work from another process as well as from a thread of
// the panel's own).
#pragma once

#include <windows.h>

namespace kovpanel {

// The shown main window of the settings panel, polled for up to `wait_ms`;
// null when none came.
HWND WaitForPanel(DWORD wait_ms, DWORD poll_ms);

// Runs the actions args[0..count) on `panel`, in order:
//   click <id>           presses the shown control <id> (a hidden one when none is shown)
//   post <id>            the same, without waiting (for a button that opens a modal window)
//   slider <id> <level>  moves the level slider <id>
//   tab <id> <index>     selects tab <index> of the tab control <id>, as the arrow keys do
// Prints what it did. 0, or 2 for a control it could not find or an action it does not know.
int RunPanelActions(HWND panel, int count, char** args);

}  // namespace kovpanel
