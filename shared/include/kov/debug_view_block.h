// The message the debug log sends to the debug viewer: WM_COPYDATA with
// identifier 0 and this 2068-byte block (all fields little-endian) to the
// window of class "VN_DEBUG_VIEW".
#pragma once

#include <cstdint>

namespace kov {

constexpr char kDebugViewClass[] = "VN_DEBUG_VIEW";
constexpr unsigned kDebugViewTextSize = 2048;

struct DebugViewBlock {
  uint32_t size;  // always sizeof(DebugViewBlock), 2068
  uint32_t process_id;
  uint32_t thread_id;
  uint32_t level;
  uint32_t category;
  char text[kDebugViewTextSize];  // the composed line, zero-terminated, rest zero
};
static_assert(sizeof(DebugViewBlock) == 2068, "the viewer block is 2068 bytes on every target");

// Fills `block` for one line (the text is cut to 2047 characters).
void FillDebugViewBlock(DebugViewBlock* block, uint32_t process_id, uint32_t thread_id, uint32_t level,
                        uint32_t category, const char* line);

// Checks a received copy-data record: identifier 0, exactly 2068 bytes, the
// size field 2068. On success copies it to `block` with the text terminated.
bool ReadDebugViewBlock(uintptr_t identifier, const void* data, uint32_t bytes, DebugViewBlock* block);

}  // namespace kov
