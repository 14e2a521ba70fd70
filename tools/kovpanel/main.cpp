// KovPanel.exe: the suite's settings host.
//   KovPanel.exe [type [action...]]
// type 0 overview, 1 file, 2 mail, 3 web monitor page, 4 and 5 the custom
// level of the file and mail monitor (default 0). Loads KovPanel.dll from its
// own folder and exits with what ShowDialog returned (kExitNoPanelLibrary,
// host_exit_codes.h, when the library or its export is missing). Actions (those of PanelDriver.exe,
// panel_actions.h) run on a thread of the host as soon as the main window shows, so that a picture of the
// panel can show a chosen tab or an editor it opens.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <string>

#include "host_exit_codes.h"
#include "panel_actions.h"

namespace {

struct Actions {
  int count;
  char** args;
};

DWORD WINAPI RunActions(void* context) {
  auto* actions = static_cast<Actions*>(context);
  HWND panel = kovpanel::WaitForPanel(120000, 20);
  return panel ? static_cast<DWORD>(kovpanel::RunPanelActions(panel, actions->count, actions->args)) : 1;
}

using ShowDialogFn = int(__stdcall*)(int type);

std::string OwnFolder() {
  char path[MAX_PATH] = "";
  DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length < MAX_PATH ? length : 0);
  size_t cut = folder.rfind('\\');
  return cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  int type = __argc > 1 ? std::atoi(__argv[1]) : 0;
  Actions actions = {__argc - 2, __argv + 2};
  // The actor ends with the process, finished or not.
  if (__argc > 2) {
    HANDLE actor = ::CreateThread(nullptr, 0, RunActions, &actions, 0, nullptr);
    if (actor) ::CloseHandle(actor);
  }
  HMODULE panel = ::LoadLibraryA((OwnFolder() + "KovPanel.dll").c_str());
  if (!panel) return kovpanel::kExitNoPanelLibrary;
  auto show = reinterpret_cast<ShowDialogFn>(reinterpret_cast<void*>(::GetProcAddress(panel, "ShowDialog")));
  int result = show ? show(type) : kovpanel::kExitNoPanelLibrary;
  ::FreeLibrary(panel);
  return result;
}
