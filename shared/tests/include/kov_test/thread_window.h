// Finding the windows a test drives: a dialog or message box that another
// thread of the test program shows.
#pragma once

#include <windows.h>

#include <functional>

namespace kov_test {

// Polls (bounded by `wait_ms`) for a visible top-level window of `thread_id`
// that `accept` takes; null when none came or the thread ended first.
HWND WaitForThreadWindow(DWORD thread_id, HANDLE thread, std::function<bool(HWND)> accept,
                         DWORD wait_ms = 20000);

}  // namespace kov_test
