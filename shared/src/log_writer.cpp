/*
 * Filters messages by level and category and sends those that pass to a log file, the debugger and
 * a viewer window. Both entry points, Write and PrintV, first let RefreshIfDue reread the INI
 * settings when the interval has run out, then ask Passes, then give the text to Emit, which
 * builds one line and hands it to each chosen output. The masks and the size limit are atomics
 * read without a lock. The configured file name is a plain buffer, so the spin lock on busy_
 * guards it and also keeps two threads from refreshing together.
 */
#include "kov/log_writer.h"

#include <cstring>

#include "bounded_text.h"
#include "kov/debug_view_block.h"
#include "kov/log_line.h"
#include "kov/paths.h"
#include "kov/win_handles.h"

namespace kov {
namespace {

const char kSettingsFile[] = "KOV.INI";
const char kSettingsSection[] = "DEBUG";
const char kSuiteProduct[] = "Kov";
const unsigned kOutputFile = 1;
const unsigned kOutputDebugger = 2;
const unsigned kOutputViewer = 4;
const unsigned kViewerTimeoutMs = 5000;  // a hung viewer must not hang the logging program
const unsigned kTurnWaits = 200;         // with WaitBriefly: about 200 ms for a stalled writer

// Opened for appending only: every write lands at the end of the file even
// when other threads or processes append to it at the same time.
HANDLE OpenLogFile(const char* path) {
  return ::CreateFileA(path, FILE_GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_ARCHIVE, nullptr);
}

}  // namespace

class LogWriter::SpinLock {
 public:
  // The first 16 failed tries only yield and later ones sleep 1 ms, so a holder of lower priority
  // gets to run. The lock is not recursive: taking it twice on one thread would wait forever.
  explicit SpinLock(std::atomic<bool>* busy) : busy_(busy) {
    for (unsigned spins = 0; busy_->exchange(true, std::memory_order_acquire); ++spins) {
      ::Sleep(spins < 16 ? 0 : 1);
    }
  }
  ~SpinLock() { busy_->store(false, std::memory_order_release); }
  SpinLock(const SpinLock&) = delete;
  SpinLock& operator=(const SpinLock&) = delete;

 private:
  std::atomic<bool>* busy_;
};

bool LogWriter::WaitBriefly(unsigned waits) {
  // `waits` counts from 0, so there are 200 sleeps before the answer turns to false.
  if (waits >= kTurnWaits) return false;
  ::Sleep(1);
  return true;
}

LogWriter::LogWriter(const LogProfile& profile, TickSource ticks, TurnWait turn_wait)
    : profile_(profile),
      ticks_(ticks != nullptr ? ticks : &::GetTickCount),
      turn_wait_(turn_wait != nullptr ? turn_wait : &WaitBriefly) {}

void LogWriter::Write(const char* text, unsigned level, unsigned category, unsigned output_override,
                      const char* file_override) {
  if (text == nullptr) {
    if (profile_.null_text == LogProfile::kNullTextRefreshOnly) {
      // In this profile a null text logs nothing; with all other arguments zero or null as well,
      // the settings are reread at once, whatever the interval.
      const bool all_empty = level == 0 && category == 0 && output_override == 0 && file_override == nullptr;
      RefreshIfDue(all_empty);
      return;
    }
    text = "";
  }
  RefreshIfDue(false);
  if (!Passes(level, category)) return;
  Emit(text, level, category, output_override, file_override);
}

void LogWriter::PrintV(unsigned level, unsigned category, const char* format, va_list args) {
  // Handing the null on to Write lets the profile's rule for null texts decide here too.
  if (format == nullptr) {
    Write(nullptr, level, category, 0, nullptr);
    return;
  }
  RefreshIfDue(false);
  // Filtering comes before formatting, so a dropped message costs no formatting.
  if (!Passes(level, category)) return;
  char message[kLogLineSize];
  FormatLogMessage(message, sizeof(message), profile_.always_bounded_format, format, args);
  Emit(message, level, category, 0, nullptr);
}

void LogWriter::RefreshIfDue(bool force) {
  // The interval must be exceeded: with 1000 ms, a difference of 1000 still returns and 1001
  // refreshes.
  if (!force && ticks_() - last_refresh_.load(std::memory_order_relaxed) <= profile_.refresh_interval_ms)
    return;
  SpinLock lock(&busy_);
  // Another thread may have refreshed while this one waited.
  if (!force && ticks_() - last_refresh_.load(std::memory_order_relaxed) <= profile_.refresh_interval_ms)
    return;
  Refresh();
}

// The caller must hold busy_, because file_name_ is rewritten here while AppendToFile may want to
// copy it.
void LogWriter::Refresh() {
  // With no LEVEL in the file the mask is 0, and Passes then rejects every message.
  level_mask_ = ReadProductIniNumber(kSettingsFile, kSettingsSection, "LEVEL", 0, kSuiteProduct);
  // ReadProductIniNumber treats 0 as not set, so LOG=0 selects all categories; likewise OUTPUT=0
  // gives 3, file plus debugger.
  category_mask_ = ReadProductIniNumber(kSettingsFile, kSettingsSection, "LOG", 0xFFFFFFFFu, kSuiteProduct);
  const unsigned output = ReadProductIniNumber(kSettingsFile, kSettingsSection, "OUTPUT", 3, kSuiteProduct);
  output_mask_ = output;
  size_limit_kb_ = static_cast<unsigned>(
      ReadProductIniInt(kSettingsFile, kSettingsSection, "LOGSIZE", 512, kSuiteProduct));
  char name[MAX_PATH + 1] = {};
  ReadProductIniString(kSettingsFile, kSettingsSection, "LOGNAME", "", name, sizeof(name), kSuiteProduct);
  CopyBounded(file_name_, sizeof(file_name_), name);
  // The search runs once per refresh, not per message, so a viewer started later is found at the
  // next refresh.
  if (output & kOutputViewer) LookUpViewer();
  last_refresh_ = ticks_();
}

bool LogWriter::Passes(unsigned level, unsigned category) const {
  // Each value needs a bit in common with its mask: level 2 passes mask 6 but not mask 5, and
  // level or category 0 never passes.
  return (level & level_mask_.load(std::memory_order_relaxed)) != 0 &&
         (category & category_mask_.load(std::memory_order_relaxed)) != 0;
}

// The cached handle is reused while it still names a window. A failed search stores null, which
// makes SendToViewer skip the line.
HWND LogWriter::LookUpViewer() {
  HWND window = viewer_.load();
  if (window != nullptr && ::IsWindow(window)) return window;
  window = ::FindWindowA(kDebugViewClass, nullptr);
  viewer_ = window;
  return window;
}

void LogWriter::Emit(const char* text, unsigned level, unsigned category, unsigned output_override,
                     const char* file_override) {
  // An override replaces the configured outputs and does not add to them: 4 sends to the viewer
  // alone.
  const unsigned output = output_override != 0 ? output_override : output_mask_.load();
  if (output_override & kOutputViewer) LookUpViewer();

  SYSTEMTIME now;
  ::GetLocalTime(&now);
  char line[kLogLineSize];
  const int length =
      ComposeLogLine(line, sizeof(line), now, ::GetCurrentProcessId(), ::GetCurrentThreadId(), level, text);

  if (output & kOutputFile) AppendToFile(line, length, file_override);
  if (output & kOutputDebugger) ::OutputDebugStringA(line);
  if (output & kOutputViewer) SendToViewer(line, level, category);
}

void LogWriter::AppendToFile(const char* line, int length, const char* file_override) {
  char configured[MAX_PATH + 1];
  if (file_override != nullptr) {
    CopyBounded(configured, sizeof(configured), file_override);
  } else {
    // The lock covers just the copy of the name, so slow file work holds up no other thread.
    SpinLock lock(&busy_);
    CopyBounded(configured, sizeof(configured), file_name_);
  }
  char exe[MAX_PATH + 1] = {};
  ::GetModuleFileNameA(nullptr, exe, MAX_PATH);
  char path[2 * MAX_PATH];
  ResolveLogFileName(configured, exe, path, sizeof(path));

  ScopedFile file(OpenLogFile(path));
  if (!file) return;
  LARGE_INTEGER size;
  // The limit is in KB: 512 becomes 524288 bytes. It is tested before the append, so the file can
  // end up over it by what was written last.
  const unsigned long long limit = static_cast<unsigned long long>(size_limit_kb_.load() & 0xFFFFFFu) << 10;
  if (::GetFileSizeEx(file.Get(), &size) && static_cast<unsigned long long>(size.QuadPart) > limit) {
    // Our own handle does not share deletion, so the rename below would fail while it is open.
    file.Reset();
    char rotated[2 * MAX_PATH];
    // MoveFileA does not replace an existing file, so the previous rotated log goes first, with
    // its read-only attribute cleared because that would block the deletion.
    MakeLogRotationName(path, rotated, sizeof(rotated));
    ::SetFileAttributesA(rotated, FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileA(rotated);
    ::MoveFileA(path, rotated);
    file.Reset(OpenLogFile(path));
    if (!file) return;
  }
  // Writers of the same file take turns on one byte far past its end: on
  // Windows the append-only handle alone keeps lines whole, but not every
  // implementation of the system appends atomically. A writer that stalls
  // while holding the turn must not stop every other process that logs: after
  // a bounded wait the line goes out without it.
  OVERLAPPED turn = {};
  turn.OffsetHigh = kLogTurnOffsetHigh;
  bool locked = false;
  for (unsigned waits = 0;; ++waits) {
    locked = ::LockFileEx(file.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &turn) !=
             FALSE;
    // Only a turn held by somebody else is worth waiting for; any other error ends the loop at
    // once and the line is written without the turn.
    if (locked || ::GetLastError() != ERROR_LOCK_VIOLATION || !turn_wait_(waits)) break;
  }
  DWORD written = 0;
  ::WriteFile(file.Get(), line, static_cast<DWORD>(length), &written, nullptr);
  if (locked) ::UnlockFileEx(file.Get(), 0, 1, 0, &turn);
}

void LogWriter::SendToViewer(const char* line, unsigned level, unsigned category) {
  const HWND window = viewer_.load();
  if (window == nullptr || !::IsWindow(window)) return;
  DebugViewBlock block;
  FillDebugViewBlock(&block, ::GetCurrentProcessId(), ::GetCurrentThreadId(), level, category, line);
  COPYDATASTRUCT copy = {};
  copy.dwData = 0;
  copy.cbData = sizeof(block);
  copy.lpData = &block;
  DWORD_PTR result = 0;
  ::SendMessageTimeoutA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG,
                        kViewerTimeoutMs, &result);
}

}  // namespace kov
