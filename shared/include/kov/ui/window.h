// A window handle with the few calls the dialogs make on it. It does not own
// the window: the dialog or its parent destroys it.
#pragma once

#include <windows.h>

#include <string>

namespace kov::ui {

class Window {
 public:
  Window() = default;
  explicit Window(HWND hwnd) : hwnd_(hwnd) {}

  HWND Handle() const { return hwnd_; }
  explicit operator bool() const { return hwnd_ != nullptr; }
  void Attach(HWND hwnd) { hwnd_ = hwnd; }

  // Texts: wide calls, so Chinese shows whatever the ANSI code page is.
  std::wstring Text() const;
  bool SetText(const std::wstring& text) const { return ::SetWindowTextW(hwnd_, text.c_str()) != FALSE; }
  std::string TextA() const;  // in the ANSI code page
  bool SetTextA(const char* text) const { return ::SetWindowTextA(hwnd_, text) != FALSE; }

  HWND Item(int id) const { return ::GetDlgItem(hwnd_, id); }
  int Id() const { return ::GetDlgCtrlID(hwnd_); }
  HWND Parent() const { return ::GetParent(hwnd_); }
  // True for a window without a parent window (owned pop-ups count as top-level).
  bool IsTopLevel() const { return (::GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_CHILD) == 0; }
  bool IsVisible() const { return ::IsWindowVisible(hwnd_) != FALSE; }
  bool IsEnabled() const { return ::IsWindowEnabled(hwnd_) != FALSE; }
  bool Show(int command) const { return ::ShowWindow(hwnd_, command) != FALSE; }
  bool Enable(bool enable) const { return ::EnableWindow(hwnd_, enable ? TRUE : FALSE) != FALSE; }
  bool Move(int x, int y, int width, int height, bool repaint) const {
    return ::MoveWindow(hwnd_, x, y, width, height, repaint ? TRUE : FALSE) != FALSE;
  }
  LRESULT Send(UINT message, WPARAM w = 0, LPARAM l = 0) const {
    return ::SendMessageW(hwnd_, message, w, l);
  }
  bool Post(UINT message, WPARAM w = 0, LPARAM l = 0) const {
    return ::PostMessageW(hwnd_, message, w, l) != FALSE;
  }
  void SetRedraw(bool redraw) const { Send(WM_SETREDRAW, redraw ? TRUE : FALSE); }
  void Redraw(UINT flags = RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE) const {
    ::RedrawWindow(hwnd_, nullptr, nullptr, flags);
  }
  // SetWindowPos with frame-changed, neither moving nor sizing.
  void FrameChanged() const {
    ::SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  }

 protected:
  HWND hwnd_ = nullptr;
};

}  // namespace kov::ui
