// Where a sub page sits inside its tab control: the tab's rectangle moved 2
// pixels right and 28 down, 4 pixels narrower and 30 lower.
#pragma once

#include <windows.h>

namespace kov::panel {

inline void PlaceInTab(HWND page) {
  HWND tab = ::GetParent(page);
  RECT rect;
  if (!tab || !::GetClientRect(tab, &rect)) return;
  ::MoveWindow(page, rect.left + 2, rect.top + 28, rect.right - rect.left - 4, rect.bottom - rect.top - 30,
               TRUE);
}

}  // namespace kov::panel
