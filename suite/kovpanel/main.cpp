// KovPanel.exe: the suite's settings host.
//   KovPanel.exe [type]
// type 0 overview, 1 file, 2 mail, 3 web monitor page, 4 and 5 the custom
// level of the file and mail monitor (default 0). Loads KovPanel.dll from its
// own folder and exits with what ShowDialog returned (3 when the library or
// its export is missing).
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <string>

namespace {

using ShowDialogFn = int(__stdcall*)(int type);

std::string OwnFolder() {
  char path[MAX_PATH] = "";
  DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length < MAX_PATH ? length : 0);
  size_t cut = folder.rfind('\\');
  return cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  int type = command_line && *command_line ? std::atoi(command_line) : 0;
  HMODULE panel = ::LoadLibraryA((OwnFolder() + "KovPanel.dll").c_str());
  if (!panel) return 3;
  auto show = reinterpret_cast<ShowDialogFn>(reinterpret_cast<void*>(::GetProcAddress(panel, "ShowDialog")));
  int result = show ? show(type) : 3;
  ::FreeLibrary(panel);
  return result;
}
