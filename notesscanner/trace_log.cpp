/*
 * Builds a whole record in memory first, then opens the log, appends the record and closes the
 * file again, so no handle stays open between records. InitTraceLog and CloseTraceLog bracket the
 * time in which writers queue on one process-wide critical section. A file that cannot be opened
 * drops the record without telling the caller.
 */
#include "trace_log.h"

#include <windows.h>

#include "module_state.h"
#include "kov/wide_text.h"
#include "kov/win_handles.h"

namespace kov::notesift {
namespace {

CRITICAL_SECTION g_trace_lock;
bool g_lock_ready = false;

void Append(std::string* out, uint32_t value) { out->append(reinterpret_cast<const char*>(&value), 4); }

std::string FileNamePart(const char* source) {
  std::string name = source ? source : "";
  size_t slash = name.find_last_of("\\/");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

HANDLE OpenLog(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

}  // namespace

void InitTraceLog() {
  if (g_lock_ready) return;
  InitializeCriticalSection(&g_trace_lock);
  g_lock_ready = true;
}

void CloseTraceLog() {
  if (!g_lock_ready) return;
  DeleteCriticalSection(&g_trace_lock);
  g_lock_ready = false;
}

std::string TraceField(const std::string& text) {
  std::string field;
  Append(&field, static_cast<uint32_t>(text.size()));
  // The length stored in clear is also the key, so a reader can undo the XOR. "AB" has length 2
  // and is stored as "C@"; a length of 256 gives key 0 and leaves the bytes unchanged.
  char key = static_cast<char>(text.size() & 0xFF);
  for (char c : text) field += static_cast<char>(c ^ key);
  return field;
}

void WriteTrace(int flag, int line, const char* source, const std::string& utf8_message, const std::string& path) {
  std::string message = FromWide(ToWide(utf8_message, CP_UTF8));
  std::string file = path.empty() ? HostFolder() + kTraceLogName : path;
  SYSTEMTIME now;
  GetLocalTime(&now);
  char time_text[64];
  wsprintfA(time_text, "%d分%d秒%d毫秒", now.wMinute, now.wSecond, now.wMilliseconds);
  std::string record;
  Append(&record, static_cast<uint32_t>(flag));
  Append(&record, 1);
  Append(&record, static_cast<uint32_t>(line));
  record += TraceField(FromWide(ToWide(time_text, CP_UTF8))) + TraceField(message) + TraceField(FileNamePart(source) + "\r\n");

  if (g_lock_ready) EnterCriticalSection(&g_trace_lock);
  ScopedFile log(OpenLog(file));
  if (log) {
    DWORD high = 0;
    DWORD size = GetFileSize(log.Get(), &high);
    // A non-zero high part means 4 GB or more. With a 100-byte message the file is renewed once it
    // exceeds 1048496 bytes.
    if (high || size > kTraceLogLimit - message.size()) {
      // The log is opened with no sharing, so the handle must be closed before CopyFileA can read
      // the file.
      log.Reset();
      CopyFileA(file.c_str(), (file + ".bak").c_str(), FALSE);
      DeleteFileA(file.c_str());
      log.Reset(OpenLog(file));
    }
  }
  if (log) {
    SetFilePointer(log.Get(), 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(log.Get(), record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    FlushFileBuffers(log.Get());
  }
  if (g_lock_ready) LeaveCriticalSection(&g_trace_lock);
}

}  // namespace kov::notesift
