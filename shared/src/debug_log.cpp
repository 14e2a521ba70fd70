// The log entries every deliverable calls. They share one writer per process,
// built on first use with the deliverable's own kLogProfile.
#include "kov/debug_log.h"

#include <cstdarg>
#include <type_traits>

#include "kov/log_writer.h"

namespace kov {
namespace {

// Needs no destructor (nothing to release when the module unloads), so
// static destructors of the host may still log at exit.
static_assert(std::is_trivially_destructible<LogWriter>::value, "the log writer holds no resource");
LogWriter& ProcessLog() {
  static LogWriter writer(kLogProfile);
  return writer;
}

}  // namespace

void LogWrite(const char* text, unsigned level, unsigned category, unsigned output_override,
              const char* file_override) {
  ProcessLog().Write(text, level, category, output_override, file_override);
}

void LogPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ProcessLog().PrintV(kLogAction, 1, format, args);
  va_end(args);
}

void LogPrintLevel(unsigned level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ProcessLog().PrintV(level, 1, format, args);
  va_end(args);
}

void LogPrintEx(unsigned level, unsigned category, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ProcessLog().PrintV(level, category, format, args);
  va_end(args);
}

}  // namespace kov
