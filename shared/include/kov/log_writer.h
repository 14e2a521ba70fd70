// The state behind the debug log: the settings cached from section "DEBUG" of
// KOV.INI, their refresh, the filter and the three outputs. The log entries of
// debug_log.h use one process-wide writer built with the deliverable's
// kLogProfile; tests build their own.
//
// The writer holds no system resource: it needs no destructor, so a DLL that
// is unloaded at any moment (the panel and the Office plug-in are loaded per
// call) leaves nothing behind, and static destructors of the host may still
// log at exit.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdarg>

#include "kov/debug_log.h"

namespace kov {

class LogWriter {
 public:
  using TickSource = DWORD(WINAPI*)();
  // Called while another writer holds the log file's turn, with the number of
  // waits so far; waits a little and answers whether to try again. When it
  // answers false the line is appended without the turn.
  using TurnWait = bool (*)(unsigned waits);
  static bool WaitBriefly(unsigned waits);  // the default: 1 ms at a time, at most 200 times

  explicit LogWriter(const LogProfile& profile, TickSource ticks = &::GetTickCount,
                     TurnWait turn_wait = &WaitBriefly);
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // LogWrite of debug_log.h.
  void Write(const char* text, unsigned level, unsigned category, unsigned output_override,
             const char* file_override);
  // The printf-style entries: the message is formatted only when the line passes the filter.
  void PrintV(unsigned level, unsigned category, const char* format, va_list args);

 private:
  void RefreshIfDue(bool force);
  void Refresh();
  bool Passes(unsigned level, unsigned category) const;
  void Emit(const char* text, unsigned level, unsigned category, unsigned output_override,
            const char* file_override);
  void AppendToFile(const char* line, int length, const char* file_override);
  void SendToViewer(const char* line, unsigned level, unsigned category);
  HWND LookUpViewer();

  // A lock of one word: held only to copy the file name and to refresh.
  class SpinLock;

  const LogProfile profile_;
  const TickSource ticks_;
  const TurnWait turn_wait_;
  std::atomic<DWORD> last_refresh_{0};
  std::atomic<unsigned> level_mask_{0};
  std::atomic<unsigned> category_mask_{0xFFFFFFFFu};
  std::atomic<unsigned> output_mask_{3};
  std::atomic<unsigned> size_limit_kb_{512};
  std::atomic<HWND> viewer_{nullptr};
  std::atomic<bool> busy_{false};      // guards file_name_ and serialises refreshes
  char file_name_[MAX_PATH + 1] = {};  // "LOGNAME"; empty for the default
};

// Writers of one log file take turns on one byte this far past its end.
constexpr DWORD kLogTurnOffsetHigh = 0x7FFFFFF0;

}  // namespace kov
