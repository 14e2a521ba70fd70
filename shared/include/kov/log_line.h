// The pieces of one debug-log line: the message formatter, the composed line
// and the log file names. Kept apart from the log's state so that each can be
// checked on its own.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdint>

namespace kov {

constexpr int kLogLineSize = 2048;  // 2047 characters and the terminator

// The tag of a level ("[ACTION]" for 64), or "" for any other value.
const char* LogLevelTag(unsigned level);

// A process or thread id as "[%04u]", or "[0x%08X]" above 0xFFFF. `out` holds 16 bytes.
void FormatLogId(char* out, int size, uint32_t id);

// Formats a message into `out` (size bytes). A format with "%S" goes to the
// system's wvsprintfA (wide-text arguments) unless `bounded_only`; every
// other format goes to vsnprintf. The output is always terminated.
int FormatLogMessage(char* out, int size, bool bounded_only, const char* format, va_list args);

// "[date][time][pid][tid]: [TAG]text\r\n", each part cut to fit `size`.
// Returns the length of the line.
int ComposeLogLine(char* out, int size, const SYSTEMTIME& time, uint32_t process_id, uint32_t thread_id,
                   unsigned level, const char* text);

// The file a line goes to: `configured` when it holds a backslash; a bare
// name beside the executable; the executable's path and ".log" when empty.
void ResolveLogFileName(const char* configured, const char* exe_path, char* out, int size);

// The name a full log file is renamed to: the path cut at the dot of its file
// name and "2.log" appended (host.exe.log -> host.exe2.log, debug.txt ->
// debug2.log); a file name without a dot gets "2.log" appended.
void MakeLogRotationName(const char* path, char* out, int size);

}  // namespace kov
