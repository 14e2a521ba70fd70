// PanelDriver.exe: acts on a running settings panel as a user would, through
// window messages:
//   PanelDriver.exe <seconds> <action>...
// waits up to <seconds> for the panel's main window, then runs each action in
// order: "click <id>" presses the shown control <id> (a hidden one when none
// is shown), "slider <id> <level>" moves the level slider <id>. Prints what it
// did; exits 0, 1 when no panel came, 2 for a control it could not find.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kPanelProperty[] = "{A41F3B7C-5D2E-4c68-B7A9-0E3D5F1C2B84}";

BOOL CALLBACK FindPanel(HWND window, LPARAM context) {
  if (!::GetPropA(window, kPanelProperty) || !::IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<HWND*>(context) = window;
  return FALSE;
}

struct Search {
  int id;
  bool visible_only;
  HWND found;
};

BOOL CALLBACK FindChild(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  if (::GetDlgCtrlID(window) != search->id || (search->visible_only && !::IsWindowVisible(window)))
    return TRUE;
  search->found = window;
  return FALSE;
}

HWND Control(HWND panel, int id) {
  Search search = {id, true, nullptr};
  ::EnumChildWindows(panel, FindChild, reinterpret_cast<LPARAM>(&search));
  if (search.found) return search.found;
  search.visible_only = false;
  ::EnumChildWindows(panel, FindChild, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: PanelDriver <seconds> [click <id> | slider <id> <level>]...\n");
    return 2;
  }
  DWORD deadline = ::GetTickCount() + static_cast<DWORD>(std::atoi(argv[1])) * 1000;
  HWND panel = nullptr;
  while (!panel) {
    ::EnumWindows(FindPanel, reinterpret_cast<LPARAM>(&panel));
    if (panel) break;
    if (static_cast<LONG>(::GetTickCount() - deadline) >= 0) {
      std::fprintf(stderr, "no settings panel appeared\n");
      return 1;
    }
    ::Sleep(200);
  }
  std::printf("found the settings panel\n");
  for (int i = 2; i + 1 < argc; ++i) {
    int id = std::atoi(argv[i + 1]);
    HWND control = Control(panel, id);
    if (!control) {
      std::fprintf(stderr, "no control %d\n", id);
      return 2;
    }
    if (std::strcmp(argv[i], "click") == 0) {
      std::printf("click %d\n", id);
      ::SendMessageW(control, BM_CLICK, 0, 0);
      i += 1;
    } else if (std::strcmp(argv[i], "slider") == 0 && i + 2 < argc) {
      int level = std::atoi(argv[i + 2]);
      std::printf("slider %d to %d\n", id, level);
      ::SendMessageW(control, TBM_SETPOS, TRUE, level);
      ::SendMessageW(::GetParent(control), WM_VSCROLL, MAKEWPARAM(TB_THUMBPOSITION, level),
                     reinterpret_cast<LPARAM>(control));
      i += 2;
    } else {
      std::fprintf(stderr, "unknown action %s\n", argv[i]);
      return 2;
    }
  }
  return 0;
}
