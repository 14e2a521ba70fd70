// PanelDriver.exe: acts on a running settings panel as a user would, through
// window messages:
//   PanelDriver.exe <seconds> <action>...
// waits up to <seconds> for the panel's main window, then runs each action in
// order (see panel_actions.h: click, post, slider, tab). Prints what it did;
// exits 0, 1 when no panel came, 2 for a control it could not find.
#include <cstdio>
#include <cstdlib>

#include "panel_actions.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(
        stderr,
        "usage: PanelDriver <seconds> [click|post <id> | slider <id> <level> | tab <id> <index>]...\n");
    return 2;
  }
  HWND panel = kovpanel::WaitForPanel(static_cast<DWORD>(std::atoi(argv[1])) * 1000, 200);
  if (!panel) {
    std::fprintf(stderr, "no settings panel appeared\n");
    return 1;
  }
  std::printf("found the settings panel\n");
  return kovpanel::RunPanelActions(panel, argc - 2, argv + 2);
}
