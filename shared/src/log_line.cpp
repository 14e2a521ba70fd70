/*
 * Builds the text of a log line and the names of the log files. A message is first formatted from
 * its arguments, then ComposeLogLine puts time, process, thread and level before it. Output goes
 * into the caller's fixed buffer and is cut to fit.
 */
#include "kov/log_line.h"

#include <cstdio>
#include <cstring>

#include "bounded_text.h"
#include "kov/debug_log.h"

namespace kov {

const char* LogLevelTag(unsigned level) {
  switch (level) {
    case kLogFatal:
      return "[FATAL]";
    case kLogAlert:
      return "[ALERT]";
    case kLogWarning:
      return "[WAINNING]";
    case kLogAction:
      return "[ACTION]";
    case kLogDetail:
      return "[DETAIL]";
    // An unknown level adds no tag, and the line is still written.
    default:
      return "";
  }
}

void FormatLogId(char* out, int size, uint32_t id) {
  if (out == nullptr || size <= 0) return;
  // Id 7 gives "[0007]" and 70000 gives "[0x00011170]"; the switch to hexadecimal comes above
  // 65535.
  std::snprintf(out, static_cast<size_t>(size), id > 0xFFFF ? "[0x%08X]" : "[%04u]",
                static_cast<unsigned>(id));
}

int FormatLogMessage(char* out, int size, bool bounded_only, const char* format, va_list args) {
  if (out == nullptr || size <= 0) return 0;
  out[0] = '\0';
  if (format == nullptr) return 0;
  // wvsprintfA takes no buffer size, so it is used only when its largest output fits; a smaller
  // buffer or bounded_only leads to vsnprintf.
  if (!bounded_only && std::strstr(format, "%S") != nullptr && size >= 1025) {
    // The system formatter writes at most 1024 bytes.
    ::wvsprintfA(out, format, args);
  } else {
    std::vsnprintf(out, static_cast<size_t>(size), format, args);
  }
  out[size - 1] = '\0';
  return static_cast<int>(std::strlen(out));
}

int ComposeLogLine(char* out, int size, const SYSTEMTIME& time, uint32_t process_id, uint32_t thread_id,
                   unsigned level, const char* text) {
  if (out == nullptr || size <= 0) return 0;
  char part[64];
  std::snprintf(part, sizeof(part), "[%04d-%02d-%02d][%02d:%02d:%02d:%03d]", time.wYear, time.wMonth,
                time.wDay, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
  // The first piece replaces what the buffer held; the rest must be appended in reading order.
  CopyBounded(out, size, part);
  FormatLogId(part, sizeof(part), process_id);
  AppendBounded(out, size, part);
  FormatLogId(part, sizeof(part), thread_id);
  AppendBounded(out, size, part);
  AppendBounded(out, size, ": ");
  AppendBounded(out, size, LogLevelTag(level));
  AppendBounded(out, size, text);
  return AppendBounded(out, size, "\r\n");
}

void ResolveLogFileName(const char* configured, const char* exe_path, char* out, int size) {
  // For "C:\App\a.exe", no configured name gives "C:\App\a.exe.log", "x.log" gives "C:\App\x.log",
  // and a name with a backslash is used unchanged.
  if (configured == nullptr || configured[0] == '\0') {
    CopyBounded(out, size, exe_path);
    AppendBounded(out, size, ".log");
    return;
  }
  if (std::strchr(configured, '\\') != nullptr) {
    CopyBounded(out, size, configured);
    return;
  }
  CopyBounded(out, size, exe_path);
  char* slash = std::strrchr(out, '\\');
  if (slash != nullptr) {
    slash[1] = '\0';
  } else {
    out[0] = '\0';
  }
  AppendBounded(out, size, configured);
}

void MakeLogRotationName(const char* path, char* out, int size) {
  CopyBounded(out, size, path);
  if (out == nullptr || size <= 0) return;
  char* name = std::strrchr(out, '\\');
  // The dot is searched only after the last backslash, so "C:\a.b\log" becomes "C:\a.b\log2.log"
  // with its folder intact; "C:\App\a.log" becomes "C:\App\a2.log".
  char* dot = std::strrchr(name != nullptr ? name : out, '.');
  if (dot != nullptr) *dot = '\0';
  AppendBounded(out, size, "2.log");
}

}  // namespace kov
