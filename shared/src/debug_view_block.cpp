/*
 * Fills and reads back the fixed-size record that carries one log line with its process, thread,
 * level and category. Both sides rely on the size field to agree on the layout.
 */
#include "kov/debug_view_block.h"

#include <cstring>

namespace kov {

void FillDebugViewBlock(DebugViewBlock* block, uint32_t process_id, uint32_t thread_id, uint32_t level,
                        uint32_t category, const char* line) {
  // Clearing the block first also supplies the terminator of the text copied below.
  std::memset(block, 0, sizeof(*block));
  block->size = sizeof(*block);
  block->process_id = process_id;
  block->thread_id = thread_id;
  block->level = level;
  block->category = category;
  if (line == nullptr) return;
  const size_t length = strnlen(line, kDebugViewTextSize - 1);
  std::memcpy(block->text, line, length);
}

bool ReadDebugViewBlock(uintptr_t identifier, const void* data, uint32_t bytes, DebugViewBlock* block) {
  if (identifier != 0 || data == nullptr || bytes != sizeof(DebugViewBlock)) return false;
  std::memcpy(block, data, sizeof(*block));
  // By now block is already overwritten, so its content counts only when the answer is true.
  if (block->size != sizeof(DebugViewBlock)) return false;
  block->text[kDebugViewTextSize - 1] = '\0';
  return true;
}

}  // namespace kov
