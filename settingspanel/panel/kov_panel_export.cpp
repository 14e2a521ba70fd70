// The export of KovPanel.dll for the settings host: ShowDialog(type).
#include <windows.h>

#include "show_panel.h"

extern "C" int __stdcall ShowDialog(int type) { return kov::panel::ShowPanel(type); }
