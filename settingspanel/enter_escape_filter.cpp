/*
 * Drops Enter and Escape key presses through a thread message hook that looks for a window
 * property on the target or its parents. Attach sets both property and hook, and Detach removes
 * them.
 */
#include "enter_escape_filter.h"

namespace kov::panel {
namespace {

constexpr char kMarkName[] = "KovPanelNoEnterEscape";

LRESULT CALLBACK FilterProc(int code, WPARAM w, LPARAM l) {
  // TRUE stops further handling of the message; a negative code must be passed on unexamined.
  if (code >= 0 && l && EnterEscapeFilter::Swallows(*reinterpret_cast<const MSG*>(l))) return TRUE;
  return ::CallNextHookEx(nullptr, code, w, l);
}

}  // namespace

bool EnterEscapeFilter::Swallows(const MSG& message) {
  if (message.message != WM_KEYDOWN || (message.wParam != VK_RETURN && message.wParam != VK_ESCAPE)) {
    return false;
  }
  // Up through the parents; a top-level window's owner is not one of them.
  for (HWND window = message.hwnd; window;) {
    if (::GetPropA(window, kMarkName)) return true;
    if (!(::GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) break;
    window = ::GetParent(window);
  }
  return false;
}

void EnterEscapeFilter::Attach(HWND dialog) {
  // One filter serves one dialog, so attaching again first releases the earlier mark and hook.
  Detach();
  if (!dialog) return;
  dialog_ = dialog;
  ::SetPropA(dialog, kMarkName, reinterpret_cast<HANDLE>(1));
  hook_.Reset(
      ::SetWindowsHookExW(WH_MSGFILTER, FilterProc, nullptr, ::GetWindowThreadProcessId(dialog, nullptr)));
}

void EnterEscapeFilter::Detach() {
  if (dialog_ && ::IsWindow(dialog_)) ::RemovePropA(dialog_, kMarkName);
  dialog_ = nullptr;
  hook_.Reset();
}

}  // namespace kov::panel
