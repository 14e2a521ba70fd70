/*
 * Bounded copy and append, both resting on BoundedLength, which finds the end of the text and
 * repairs a missing terminator.
 */
#include "bounded_text.h"

#include <cstring>

namespace kov {

int BoundedLength(char* out, int size) {
  if (out == nullptr || size <= 0) return 0;
  const void* end = std::memchr(out, '\0', static_cast<size_t>(size));
  // Four bytes without a zero lose the last one and give length 3.
  if (end == nullptr) {
    out[size - 1] = '\0';
    return size - 1;
  }
  return static_cast<int>(static_cast<const char*>(end) - out);
}

int CopyBounded(char* out, int size, const char* text) {
  if (out == nullptr || size <= 0) return 0;
  out[0] = '\0';
  return AppendBounded(out, size, text);
}

// Appending "xyz" to "abcde" in 8 bytes gives "abcdexy", length 7.
int AppendBounded(char* out, int size, const char* text) {
  int length = BoundedLength(out, size);
  if (out == nullptr || size <= 0 || text == nullptr) return length;
  while (length < size - 1 && *text != '\0') out[length++] = *text++;
  out[length] = '\0';
  return length;
}

}  // namespace kov
