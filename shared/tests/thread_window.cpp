/*
 * Polls the windows of a thread until a visible one is accepted, the thread ends or the time is
 * up.
 */
#include "kov_test/thread_window.h"

#include <utility>

namespace kov_test {
namespace {

struct WindowSearch {
  std::function<bool(HWND)> accept;
  HWND found = nullptr;
};

BOOL CALLBACK TakeAcceptedWindow(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<WindowSearch*>(context);
  // TRUE carries the enumeration on, FALSE ends it at the first match.
  if (!::IsWindowVisible(window) || !search->accept(window)) return TRUE;
  search->found = window;
  return FALSE;
}

}  // namespace

HWND WaitForThreadWindow(DWORD thread_id, HANDLE thread, std::function<bool(HWND)> accept, DWORD wait_ms) {
  WindowSearch search{std::move(accept)};
  for (DWORD waited = 0; waited < wait_ms; waited += 10) {
    ::EnumThreadWindows(thread_id, TakeAcceptedWindow, reinterpret_cast<LPARAM>(&search));
    // Waiting on the thread also serves as the 10 ms pause between searches.
    if (search.found || ::WaitForSingleObject(thread, 10) == WAIT_OBJECT_0) break;
  }
  return search.found;
}

}  // namespace kov_test
