// WindowPress.exe: presses buttons of another program's window, as a user
// would, through window messages:
//   WindowPress.exe <seconds> <window title> <button id>...
// waits up to <seconds> for a shown top-level window whose title is
// <window title>, then for each id in order waits until that button of the
// window is shown and enabled, posts it BM_CLICK and waits until the program
// waits for input again. The screenshot scripts use it to reach the later
// pages of a wizard. Exits 0 when every button was
// pressed, 1 when the window did not come, 2 when a button did not come or
// did not answer within the time left.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Titles are compared without their trailing blanks (some wizards end theirs
// in one).
std::wstring WithoutTrailingBlanks(std::wstring text) {
  while (!text.empty() && text.back() == L' ') text.pop_back();
  return text;
}

struct Search {
  const std::wstring* title;
  HWND found;
};

BOOL CALLBACK MatchTitle(HWND window, LPARAM parameter) {
  Search* search = reinterpret_cast<Search*>(parameter);
  wchar_t text[512] = {};
  ::GetWindowTextW(window, text, ARRAYSIZE(text));
  if (::IsWindowVisible(window) && *search->title == WithoutTrailingBlanks(text)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND FindShownWindow(const std::wstring& title) {
  Search search = {&title, nullptr};
  ::EnumWindows(MatchTitle, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool TimeLeft(DWORD deadline) { return static_cast<LONG>(deadline - ::GetTickCount()) > 0; }

}  // namespace

int main() {
  // The title may be in any language: the arguments are read as UTF-16.
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (!argv || argc < 4) {
    std::fprintf(stderr, "usage: WindowPress <seconds> <window title> <button id>...\n");
    return 2;
  }
  const DWORD deadline = ::GetTickCount() + static_cast<DWORD>(_wtoi(argv[1])) * 1000;
  const std::wstring title = WithoutTrailingBlanks(argv[2]);
  HWND window = nullptr;
  while (!(window = FindShownWindow(title))) {
    if (!TimeLeft(deadline)) {
      std::fwprintf(stderr, L"no window titled \"%ls\" appeared\n", argv[2]);
      return 1;
    }
    ::Sleep(100);
  }
  for (int n = 3; n < argc; ++n) {
    const int id = _wtoi(argv[n]);
    HWND button = nullptr;
    while (!(button = ::GetDlgItem(window, id)) || !::IsWindowVisible(button) || !::IsWindowEnabled(button)) {
      if (!TimeLeft(deadline)) {
        std::fwprintf(stderr, L"button %d of \"%ls\" was not ready in time\n", id, argv[2]);
        return 2;
      }
      ::Sleep(100);
    }
    // Posted, not sent: a wizard may run the next page in a loop of its own
    // inside the click, and a sent click would only return when that page ends.
    // The press counts once the program waits for input again.
    DWORD process_id = 0;
    ::GetWindowThreadProcessId(window, &process_id);
    HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, process_id);
    const bool posted = ::PostMessageW(button, BM_CLICK, 0, 0) != FALSE;
    const DWORD left = TimeLeft(deadline) ? deadline - ::GetTickCount() : 0;
    const bool idle = posted && process && ::WaitForInputIdle(process, left) == 0;
    if (process) ::CloseHandle(process);
    if (!idle) {
      std::fwprintf(stderr, L"button %d of \"%ls\" did not answer\n", id, argv[2]);
      return 2;
    }
    std::printf("pressed button %d\n", id);
  }
  return 0;
}
