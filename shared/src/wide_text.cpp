/*
 * Converts between wide and narrow text in a given code page, measuring first and then filling a
 * string of that size. Lengths are passed explicitly, so embedded zeros survive and no terminator
 * is counted. Empty input returns early, as the system calls reject a length of zero; a failed
 * conversion gives an empty string.
 */
#include "kov/wide_text.h"

namespace kov {

std::wstring ToWide(const std::string& text, UINT code_page) {
  if (text.empty()) return std::wstring();
  int length = MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(length > 0 ? length : 0, L'\0');
  if (length > 0)
    MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

std::string FromWide(const std::wstring& text, UINT code_page) {
  if (text.empty()) return std::string();
  int length = WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                   nullptr, nullptr);
  std::string narrow(length > 0 ? length : 0, '\0');
  if (length > 0)
    WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), &narrow[0], length, nullptr,
                        nullptr);
  return narrow;
}

}  // namespace kov
