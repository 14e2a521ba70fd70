// Cutting texts to fixed fields at a whole character: a double-byte
// character of the code page (936: GBK) or a UTF-8 sequence is never split.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace kov {

// The length of the longest head of `text` that has at most `limit` bytes
// and ends at a whole character of `code_page` (CP_ACP, 936, CP_UTF8, ...).
size_t WholeCharacterCut(const std::string& text, size_t limit, UINT code_page = CP_ACP);

// Copies `text` into `out` (size bytes), cut at a whole character to at most
// size - 1 bytes, always terminated. Returns the bytes copied.
size_t CopyWholeCharacters(char* out, size_t size, const std::string& text, UINT code_page = CP_ACP);

}  // namespace kov
