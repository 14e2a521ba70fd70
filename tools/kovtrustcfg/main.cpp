// KovTrustCfg.exe: shows the trusted-software dialog of KovTrust.dll (beside
// this program) through its ShowDialog export. The exit code is the dialog's
// result: 0 when another dialog was already open, 1 when the library or its
// export is missing.
#include <windows.h>
#include <commctrl.h>

#include <cstring>

namespace {

typedef int(__stdcall* ShowDialogFn)();

// KovTrust.dll from this program's folder, never from the search path.
HMODULE LoadTrustLibrary() {
  char path[MAX_PATH] = {};
  DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  char* slash = std::strrchr(path, '\\');
  if (!slash || static_cast<size_t>(slash - path) + sizeof("\\KovTrust.dll") > MAX_PATH) return nullptr;
  ::lstrcpyA(slash, "\\KovTrust.dll");
  return ::LoadLibraryA(path);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
  HMODULE library = LoadTrustLibrary();
  if (!library) return 1;
  auto show =
      reinterpret_cast<ShowDialogFn>(reinterpret_cast<void*>(::GetProcAddress(library, "ShowDialog")));
  int result = show ? show() : 1;
  ::FreeLibrary(library);
  return result;
}
