// Texts cross the store in the ANSI code page and are kept in the databases as
// UTF-8; the conversions go through UTF-16. The code page is chosen once, on
// the first conversion: the calling thread's ANSI code page on Windows 2000
// and later, else the default ANSI code page of the thread's locale (or the
// system's).
#pragma once

#include <windows.h>

#include <string>

namespace kov {

// Longest UTF-8 text put into a statement, in bytes.
constexpr int kMaxUtf8Bytes = 511;
// Longest UTF-16 text kept when reading a rule's text column back.
constexpr int kMaxRuleTextChars = 511;
// Longest UTF-16 text kept when a stored text is only hashed.
constexpr int kMaxHashedTextChars = 1023;

UINT AnsiCodePage();

// ANSI to UTF-8, cut at a whole character to at most kMaxUtf8Bytes bytes.
// A null text gives an empty one.
std::string AnsiToUtf8(const char* ansi);

// UTF-8 to ANSI, keeping at most `max_chars` UTF-16 characters (cut at a
// whole character). A null text gives an empty one.
std::string Utf8ToAnsi(const char* utf8, int max_chars = kMaxRuleTextChars);

}  // namespace kov
