// The log entries every deliverable calls. They share one writer per process,
// built on first use with the deliverable's own kLogProfile.
#include "kov/debug_log.h"

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <new>
#include <type_traits>

#include "kov/log_writer.h"

namespace kov {
namespace {

// Needs no destructor (nothing to release when the module unloads), so
// static destructors of the host may still log at exit.
static_assert(std::is_trivially_destructible<LogWriter>::value, "the log writer holds no resource");

// Built on first use, without the C++ runtime's guarded statics: their lock
// is the thread runtime's, and its memory stays behind every time a DLL that
// logs is unloaded (hosts load some of them once per call).
alignas(LogWriter) unsigned char g_writer[sizeof(LogWriter)];
std::atomic<int> g_writer_state{0};  // 0 not built, 1 being built, 2 built
enum : int { kNotBuilt, kBeing, kBuilt };

LogWriter& ProcessLog() {
  if (g_writer_state.load(std::memory_order_acquire) != kBuilt) {
    int expected = kNotBuilt;
    if (g_writer_state.compare_exchange_strong(expected, kBeing, std::memory_order_acq_rel)) {
      new (g_writer) LogWriter(kLogProfile);
      g_writer_state.store(kBuilt, std::memory_order_release);
    } else {
      while (g_writer_state.load(std::memory_order_acquire) != kBuilt) ::Sleep(0);
    }
  }
  return *std::launder(reinterpret_cast<LogWriter*>(g_writer));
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
