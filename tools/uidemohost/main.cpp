// UiDemoHost.exe [host name] [-nohub] [-noskin]: runs the demonstration
// plug-in dialog of UiDemo.dll through RunPluginDialog and prints its result.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "kov/debug_log.h"
#include "kov/ui/run_plugin_dialog.h"

const kov::LogProfile kov::kLogProfile = kov::kKovPanelLogProfile;

int main(int argc, char** argv) {
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  const char* host = "UiDemoHost";
  int hub = 1, skin = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-nohub") == 0) {
      hub = 0;
    } else if (std::strcmp(argv[i], "-noskin") == 0) {
      skin = 0;
    } else {
      host = argv[i];
    }
  }
  INT_PTR result = kov::ui::RunPluginDialog("UiDemo.dll", nullptr, 1, host, hub, skin);
  std::printf("result %d\n", static_cast<int>(result));
  return 0;
}
