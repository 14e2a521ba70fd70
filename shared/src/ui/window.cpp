/*
 * Reads a window's caption as wide or ANSI text. The buffer has one character more than the
 * reported length for the terminator, and the string is then cut to the count really copied, which
 * can differ.
 */
#include "kov/ui/window.h"

namespace kov::ui {

std::wstring Window::Text() const {
  int length = ::GetWindowTextLengthW(hwnd_);
  if (length <= 0) return std::wstring();
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  int copied = ::GetWindowTextW(hwnd_, &text[0], length + 1);
  text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
  return text;
}

std::string Window::TextA() const {
  int length = ::GetWindowTextLengthA(hwnd_);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  int copied = ::GetWindowTextA(hwnd_, &text[0], length + 1);
  text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
  return text;
}

}  // namespace kov::ui
