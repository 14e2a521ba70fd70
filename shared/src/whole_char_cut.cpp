/*
 * Shortens text to a byte limit without splitting a multi-byte character, by stepping from the
 * start one whole character at a time.
 */
#include "kov/whole_char_cut.h"

#include <cstring>

namespace kov {

size_t WholeCharacterCut(const std::string& text, size_t limit, UINT code_page) {
  if (text.size() <= limit) return text.size();
  size_t end = 0;
  while (end < limit) {
    unsigned char c = static_cast<unsigned char>(text[end]);
    size_t step = 1;
    if (code_page == CP_UTF8) {
      step = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    } else if (IsDBCSLeadByteEx(code_page == CP_ACP ? GetACP() : code_page, c)) {
      step = 2;
    }
    // "aé" in UTF-8 has 3 bytes: with limit 2, "é" would end at 3, so the cut is 1.
    if (end + step > limit) break;
    end += step;
  }
  return end;
}

size_t CopyWholeCharacters(char* out, size_t size, const std::string& text, UINT code_page) {
  if (!out || size == 0) return 0;
  size_t length = WholeCharacterCut(text, size - 1, code_page);
  memcpy(out, text.data(), length);
  out[length] = '\0';
  return length;
}

}  // namespace kov
