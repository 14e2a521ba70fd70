/*
 * Turns one hub message into a single line whose hex and text parts cover the same shown range,
 * the hex folding a long zero tail into a count and the text dropping trailing zeros of any
 * number.
 */
#include "message_format.h"

#include <cstdio>
#include <string>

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
  // For 18 bytes of which the last 10 are zero, nonzero_end drops to 8; 18 - 8 reaches
  // kZeroRunShown, so hex_end becomes 8 too and the line gets "+10 zero bytes".
  int nonzero_end = shown;
  while (nonzero_end > 0 && bytes[nonzero_end - 1] == 0) --nonzero_end;
  // A long run of zeros at the end (a padded path) is counted, not listed.
  int hex_end = shown - nonzero_end >= kZeroRunShown ? nonzero_end : shown;
  for (int i = 0; i < hex_end; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof(hex), " %02x", bytes[i]);
    line += hex;
  }
  if (hex_end < shown) line += " +" + std::to_string(shown - hex_end) + " zero bytes";
  if (shown < length) line += " ...";
  line += " | text ";
  for (int i = 0; i < nonzero_end; ++i) {
    line += bytes[i] >= 0x20 && bytes[i] < 0x7f ? static_cast<char>(bytes[i]) : '.';
  }
  if (shown < length) line += "...";
  return line;
}

}  // namespace kov::hubtools
