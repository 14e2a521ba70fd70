// The export of KovPanel.dll for the settings host: ShowDialog(type).
#include <windows.h>

#include "outside_editor_setup.h"
#include "show_panel.h"

extern "C" int __stdcall ShowDialog(int type) {
  kov::panel::InstallOutsideEditors();
  return kov::panel::ShowPanel(type);
}
