// The suite's log library "VnLog.dll": the event records the scanning
// modules write (one per scan outcome) and the summary record of a scan.
// Binding: LoadLibrary "VnLog.dll", GetProcAddress "QueryModuleObj" (no
// arguments, returns the log object) and "ReleaseObj" (the object twice).
// Calling conventions on i686: both exports and the log object's operations
// are stdcall. The log library is the suite's own component and this
// interface is the suite's choice; the scanners call it through this header.
//
// Records are appended as UTF-8 text lines to "VnLog.txt" in the suite's
// data folder (tab-separated, see log_record.h) and printed by VnLogView.exe.
#pragma once

#include <cstdint>

namespace kov {

constexpr char kVnLogLibrary[] = "VnLog.dll";
constexpr char kVnLogFile[] = "VnLog.txt";

// Module codes of the records.
constexpr uint32_t kLogModuleNotes = 66;
constexpr uint32_t kLogModuleOffice = 67;
constexpr uint32_t kLogModuleCommandLine = 68;  // KovScan.exe

class IVnLog {
 public:
  // One scan outcome: the virus record, the object's folder and file name
  // (ANSI), the writing module and the time (seconds since 1970). 1 = written.
  virtual int __stdcall WriteEventRecord(uint32_t virus_id, uint32_t virus_field, uint32_t event_type,
                                         const char* folder, const char* file_name, uint32_t module,
                                         uint32_t time) = 0;
  // A scan's summary: start and end (seconds since 1970), the module, the
  // viruses found, removed (cleaned or deleted) and the objects scanned.
  virtual int __stdcall WriteSummaryRecord(uint32_t start, uint32_t end, uint32_t module, uint32_t viruses,
                                           uint32_t removed, uint32_t objects) = 0;

 protected:
  ~IVnLog() = default;
};

typedef IVnLog*(__stdcall* QueryLogObjectFn)();
typedef void(__stdcall* ReleaseLogObjectFn)(IVnLog* object, IVnLog* same_object);

}  // namespace kov
