// ANSI <-> UTF-8 through UTF-16, with the code page chosen on first use.

#include "ansi_text.h"

#include <cstdlib>
#include <vector>

namespace kov {
namespace {

UINT ChooseCodePage() {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // CP_THREAD_ACP is known to the conversion functions from Windows 2000 (NT 5.0) on, so older
  // systems must take the locale lookup below.
  const bool nt5 =
      GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 5;
#pragma GCC diagnostic pop
  if (nt5) return CP_THREAD_ACP;
  char value[8] = {};
  if (GetLocaleInfoA(GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE, value, sizeof(value)) > 0) {
    const UINT page = static_cast<UINT>(strtoul(value, nullptr, 10));
    // A locale without an ANSI code page reports 0, which falls through to the system default.
    if (page != 0) return page;
  }
  return CP_ACP;
}

// Length (in UTF-16 units) of the longest prefix of `text` of at most `max`
// units that does not split a surrogate pair.
int WholeCharsPrefix(const std::wstring& text, int max) {
  // With max 511 and a longer text, a high surrogate at index 510 would lose its partner at 511,
  // so the prefix shrinks to 510.
  if (static_cast<int>(text.size()) <= max) return static_cast<int>(text.size());
  int n = max;
  if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  return n;
}

std::wstring ToWide(UINT code_page, const char* text) {
  const int size = MultiByteToWideChar(code_page, 0, text, -1, nullptr, 0);
  // The length -1 makes the count include the terminator: 0 is a failure and 1 an empty text.
  if (size <= 1) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(code_page, 0, text, -1, &wide[0], size);
  wide.resize(static_cast<std::size_t>(size - 1));
  return wide;
}

// The explicit length keeps the terminator out of the count, so the result needs no trimming and a
// prefix can be converted.
std::string FromWide(UINT code_page, const wchar_t* wide, int length) {
  if (length <= 0) return std::string();
  const int size = WideCharToMultiByte(code_page, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(code_page, 0, wide, length, &text[0], size, nullptr, nullptr);
  return text;
}

}  // namespace

UINT AnsiCodePage() {
  // On the first branch the cached value is the constant CP_THREAD_ACP, which Windows resolves for
  // the calling thread at each conversion.
  static const UINT page = ChooseCodePage();
  return page;
}

std::string AnsiToUtf8(const char* ansi) {
  if (!ansi || !*ansi) return std::string();
  const std::wstring wide = ToWide(AnsiCodePage(), ansi);
  std::string utf8 = FromWide(CP_UTF8, wide.data(), static_cast<int>(wide.size()));
  if (utf8.size() > static_cast<std::size_t>(kMaxUtf8Bytes)) {
    // Cut before the character whose bytes would cross the limit.
    std::size_t cut = kMaxUtf8Bytes;
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
    // If a two-byte character fills bytes 510 and 511, the loop steps back from 511 to 510 and the
    // text keeps 510 bytes.
    utf8.resize(cut);
  }
  return utf8;
}

std::string Utf8ToAnsi(const char* utf8, int max_chars) {
  if (!utf8 || !*utf8) return std::string();
  const std::wstring wide = ToWide(CP_UTF8, utf8);
  return FromWide(AnsiCodePage(), wide.data(), WholeCharsPrefix(wide, max_chars));
}

}  // namespace kov
