/*
 * Turns a message into one line of text: its number and length, the bytes in hex, then the same
 * bytes as text with dots for those outside printable ASCII.
 */
#include "message_format.h"

#include <cstdio>

namespace kov::hubtools {

std::string DescribeMessage(unsigned message, const void* data, int length, bool full) {
  char head[64];
  if (!data || length <= 0) {
    std::snprintf(head, sizeof(head), "message %u, 0 bytes", message);
    return head;
  }
  std::snprintf(head, sizeof(head), "message %u, %d bytes: hex", message, length);
  std::string line = head;
  const auto* bytes = static_cast<const unsigned char*>(data);
  int shown = full || length <= kShownBytes ? length : kShownBytes;
  for (int i = 0; i < shown; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof(hex), " %02x", bytes[i]);
    line += hex;
  }
  if (shown < length) line += " ...";
  line += " | text ";
  // Closing zeros are left out of the text but stay in the hex: 41 42 00 gives "AB".
  int text_end = shown;
  while (text_end > 0 && bytes[text_end - 1] == 0) --text_end;
  for (int i = 0; i < text_end; ++i)
    line += bytes[i] >= 0x20 && bytes[i] < 0x7f ? static_cast<char>(bytes[i]) : '.';
  if (shown < length) line += "...";
  return line;
}

}  // namespace kov::hubtools
