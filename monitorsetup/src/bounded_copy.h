// Copies a text into a fixed buffer, cutting it to fit and always ending it.
#pragma once

#include <cstddef>
#include <cstring>

namespace kov {

inline void CopyBounded(char* out, std::size_t size, const char* text) {
  if (size == 0) return;
  const std::size_t length = text ? ::strnlen(text, size - 1) : 0;
  if (length) std::memcpy(out, text, length);
  out[length] = '\0';
}

}  // namespace kov
