/*
 * Receives debug log blocks that other processes send with WM_COPYDATA, turns each into one line
 * of text and puts it in a list box, on the console and, if asked, in files. Create makes the
 * window, Run pumps its messages, and Proc finds the object behind the window and hands each
 * message to Handle. The line limit, the time limit and a close by the user all lead to
 * WM_DESTROY, which ends the loop in Run. The window's messages are handled on the thread that
 * called Create, so the members need no lock.
 */
#include "debug_view_window.h"

#include <cstdio>

#include "kov/debug_view_block.h"
#include "kov/win_handles.h"
#include "view_line.h"

namespace kov_debugview {
namespace {

const UINT_PTR kTimeLimitTimer = 1;
const int kListId = 100;
// Once the list holds this many entries, each new line pushes out the oldest, so a long run does
// not grow without end.
const int kMaxListLines = 5000;

// Appends bytes to a file, creating it; shared so that others can read it meanwhile.
bool AppendToFile(const std::string& path, const void* data, DWORD size) {
  // With FILE_APPEND_DATA as the only write access, each write lands at the end of the file, and
  // OPEN_ALWAYS keeps what earlier runs left there.
  kov::ScopedFile file(::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  return ::WriteFile(file.Get(), data, size, &written, nullptr) && written == size;
}

}  // namespace

DebugViewWindow::~DebugViewWindow() {
  if (window_ != nullptr) ::DestroyWindow(window_);
}

bool DebugViewWindow::Create(int show) {
  const HINSTANCE instance = ::GetModuleHandleA(nullptr);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = &DebugViewWindow::Proc;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  wc.hIcon = ::LoadIcon(nullptr, IDI_APPLICATION);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kov::kDebugViewClass;
  if (!::RegisterClassA(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  // Passes the object as the creation parameter; Proc stores it while this call is still running,
  // because WM_CREATE already needs window_ as the list's parent.
  window_ = ::CreateWindowA(kov::kDebugViewClass, "Kov debug viewer", WS_OVERLAPPEDWINDOW, 20, 20, 760, 420,
                            nullptr, nullptr, instance, this);
  if (window_ == nullptr) return false;
  ::ShowWindow(window_, show);
  ::UpdateWindow(window_);
  if (options_.timeout_s != 0) ::SetTimer(window_, kTimeLimitTimer, options_.timeout_s * 1000u, nullptr);
  return true;
}

int DebugViewWindow::Run() {
  MSG message;
  // GetMessageA gives 0 for WM_QUIT and -1 on an error, so the comparison with 0 ends the loop in
  // both cases.
  while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
  }
  return exit_code_;
}

LRESULT CALLBACK DebugViewWindow::Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<DebugViewWindow*>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams);
    self->window_ = window;
    ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<DebugViewWindow*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
  // Windows sends some messages before WM_NCCREATE, when no object is attached yet.
  if (self == nullptr) return ::DefWindowProcA(window, message, wparam, lparam);
  return self->Handle(message, wparam, lparam);
}

LRESULT DebugViewWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      list_ = ::CreateWindowA(
          "LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOSEL,
          0, 0, 0, 0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)),
          ::GetModuleHandleA(nullptr), nullptr);
      ::SendMessageA(list_, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(ANSI_FIXED_FONT)), FALSE);
      ::SendMessageA(list_, LB_SETHORIZONTALEXTENT, 4000, 0);
      Show("Waiting for debug log lines (window class " + std::string(kov::kDebugViewClass) + ")");
      return 0;
    case WM_SIZE:
      // The list is created with size zero and gets its real size here.
      if (list_ != nullptr) ::MoveWindow(list_, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
      return 0;
    case WM_COPYDATA:
      return OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lparam));
    case WM_TIMER:
      if (wparam == kTimeLimitTimer) {
        ::KillTimer(window_, kTimeLimitTimer);
        // With -n 5 -t 10 and three lines received, the code becomes 1; without -n it stays 0. It
        // must be set before DestroyWindow, which runs the WM_DESTROY case before it returns.
        if (options_.line_limit != 0 && lines_ < options_.line_limit) exit_code_ = 1;
        ::DestroyWindow(window_);
      }
      return 0;
    case WM_DESTROY:
      // Keeps the destructor from destroying the window a second time.
      window_ = nullptr;
      ::PostQuitMessage(exit_code_);
      return 0;
    default:
      return ::DefWindowProcA(window_, message, wparam, lparam);
  }
}

LRESULT DebugViewWindow::OnCopyData(const COPYDATASTRUCT* copy) {
  kov::DebugViewBlock block;
  // A refused message is only noted on screen: it reaches neither file and does not count towards
  // the line limit.
  if (copy == nullptr || !kov::ReadDebugViewBlock(copy->dwData, copy->lpData, copy->cbData, &block)) {
    char note[96];
    std::snprintf(note, sizeof(note), "(ignored a message that is not a debug log block: %lu bytes)",
                  copy != nullptr ? static_cast<unsigned long>(copy->cbData) : 0ul);
    Show(note);
    return FALSE;
  }
  if (!options_.raw_file.empty()) AppendToFile(options_.raw_file, copy->lpData, copy->cbData);
  const std::string line = FormatViewLine(block);
  Show(line);
  if (!options_.output_file.empty()) {
    const std::string with_end = line + "\r\n";
    AppendToFile(options_.output_file, with_end.data(), static_cast<DWORD>(with_end.size()));
  }
  ++lines_;
  // Posted, not sent, so that the sender gets its TRUE before the window goes. More blocks may
  // arrive before the close is handled, hence >= and not ==.
  if (options_.line_limit != 0 && lines_ >= options_.line_limit) ::PostMessageA(window_, WM_CLOSE, 0, 0);
  return TRUE;
}

void DebugViewWindow::Show(const std::string& text) {
  if (!options_.quiet) {
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  if (list_ == nullptr) return;
  if (::SendMessageA(list_, LB_GETCOUNT, 0, 0) >= kMaxListLines) ::SendMessageA(list_, LB_DELETESTRING, 0, 0);
  const LRESULT index = ::SendMessageA(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  // A negative index means that the list could not take the line.
  if (index >= 0) ::SendMessageA(list_, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
}

}  // namespace kov_debugview
