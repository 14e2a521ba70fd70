/*
 * Turns a received block into the single line of text that the viewer shows and writes to its
 * output file.
 */
#include "view_line.h"

#include <cstdio>
#include <cstring>

namespace kov_debugview {

std::string FormatViewLine(const kov::DebugViewBlock& block) {
  char head[96];
  std::snprintf(head, sizeof(head), "pid %u tid %u level %u category 0x%08X | ",
                static_cast<unsigned>(block.process_id), static_cast<unsigned>(block.thread_id),
                static_cast<unsigned>(block.level), static_cast<unsigned>(block.category));
  // The length is bounded by the array, so a text without a closing zero is still read correctly.
  std::string text(block.text, strnlen(block.text, sizeof(block.text)));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return head + text;
}

}  // namespace kov_debugview
