/*
 * Finds the settings panel among the top-level windows by a property it carries, then drives its
 * controls with window messages. WaitForPanel supplies the window that RunPanelActions works on.
 * Each action looks up its control afresh, because an earlier action may have changed which
 * controls are visible. The first failure ends the run.
 */
#include "panel_actions.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kovpanel {
namespace {
constexpr char kPanelProperty[] = "{A41F3B7C-5D2E-4c68-B7A9-0E3D5F1C2B84}";

// Returning FALSE stops the enumeration at the first match; without a match the caller's handle
// stays null.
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

// Looks for a visible control first and accepts a hidden one only in a second pass, so that when
// several children share an id the one on screen wins.
HWND Control(HWND panel, int id) {
  Search search = {id, true, nullptr};
  ::EnumChildWindows(panel, FindChild, reinterpret_cast<LPARAM>(&search));
  if (search.found) return search.found;
  search.visible_only = false;
  ::EnumChildWindows(panel, FindChild, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

HWND WaitForPanel(DWORD wait_ms, DWORD poll_ms) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    HWND panel = nullptr;
    ::EnumWindows(FindPanel, reinterpret_cast<LPARAM>(&panel));
    if (panel) return panel;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is
    // 0x200, or 512 ms. The check follows the search, so even a wait of 0 looks once.
    if (::GetTickCount() - start >= wait_ms) return nullptr;
    ::Sleep(poll_ms);
  }
}

int RunPanelActions(HWND panel, int count, char** args) {
  for (int i = 0; i + 1 < count; ++i) {
    int id = std::atoi(args[i + 1]);
    HWND control = Control(panel, id);
    if (!control) {
      std::fprintf(stderr, "no control %d\n", id);
      return 2;
    }
    if (std::strcmp(args[i], "click") == 0) {
      std::printf("click %d\n", id);
      ::SendMessageW(control, BM_CLICK, 0, 0);
      // Skips the id; the loop's own step then passes the action word. Slider and tab skip 2
      // because they carry one more value.
      i += 1;
    } else if (std::strcmp(args[i], "post") == 0) {
      std::printf("post %d\n", id);
      ::PostMessageW(control, BM_CLICK, 0, 0);
      i += 1;
    } else if (std::strcmp(args[i], "slider") == 0 && i + 2 < count) {
      int level = std::atoi(args[i + 2]);
      // Setting the position does not notify the parent, so the scroll message a user's drag would
      // cause is sent to it separately.
      std::printf("slider %d to %d\n", id, level);
      ::SendMessageW(control, TBM_SETPOS, TRUE, level);
      ::SendMessageW(::GetParent(control), WM_VSCROLL, MAKEWPARAM(TB_THUMBPOSITION, level),
                     reinterpret_cast<LPARAM>(control));
      i += 2;
    } else if (std::strcmp(args[i], "tab") == 0 && i + 2 < count) {
      int index = std::atoi(args[i + 2]);
      std::printf("tab %d to %d\n", id, index);
      // The arrow keys move one tab at a time; the control tells its parent itself.
      int tabs = static_cast<int>(::SendMessageW(control, TCM_GETITEMCOUNT, 0, 0));
      // The tab count bounds the key presses, so the loop ends even if the index does not exist or
      // the selection refuses to move.
      for (int step = 0; step < tabs; ++step) {
        int shown = static_cast<int>(::SendMessageW(control, TCM_GETCURSEL, 0, 0));
        if (shown == index) break;
        ::SendMessageW(control, WM_KEYDOWN, shown < index ? VK_RIGHT : VK_LEFT, 0);
      }
      i += 2;
    } else {
      std::fprintf(stderr, "unknown action %s\n", args[i]);
      return 2;
    }
  }
  return 0;
}

}  // namespace kovpanel
