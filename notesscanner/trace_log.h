// The scanner's trace log "KovGuardNote.log" beside the host program: records
// of fixed layout, each field XORed with the low byte of its length.
//
//   flag (32-bit: 1 progress, 0 failure), category (32-bit, 1), source line
//   (32-bit), then three fields: the time "%d分%d秒%d毫秒", the message, the
//   writer's source file name followed by "\r\n". A field is its byte length
//   (32-bit) and that many bytes XORed with (length & 0xFF).
//
// The file is copied to "KovGuardNote.log.bak" and started anew when it
// would grow past kTraceLogLimit.
#pragma once

#include <cstdint>
#include <string>

namespace kov::notesift {

constexpr uint32_t kTraceLogLimit = 1048596;
constexpr char kTraceLogName[] = "KovGuardNote.log";

void InitTraceLog();  // process attach
void CloseTraceLog();  // process detach

// Appends one record to `path` (the host folder's log when empty). The
// message is given in UTF-8 and stored in the native code page.
void WriteTrace(int flag, int line, const char* source, const std::string& utf8_message,
                const std::string& path = "");

// One field as it is stored.
std::string TraceField(const std::string& text);

}  // namespace kov::notesift

#define KOV_TRACE(flag, message) ::kov::notesift::WriteTrace((flag), __LINE__, __FILE__, (message))
