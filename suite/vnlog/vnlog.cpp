// VnLog.dll: the log object of the scanning modules. QueryModuleObj hands out
// a new object, ReleaseObj (the object twice) ends it.
#include <windows.h>

#include <cstdio>

#include "kov/exception_barrier.h"
#include "kov/vnlog.h"
#include "kov/wide_text.h"
#include "log_record_file.h"

const kov::LogProfile kov::kLogProfile = {10000, kov::LogProfile::kNullTextRefreshOnly, false};

namespace {

// Holds no state: both writers ask for the record file's path on each call and append one record,
// so objects from separate QueryModuleObj calls share nothing but the file.
class VnLog : public kov::IVnLog {
 public:
  virtual ~VnLog() = default;
  int __stdcall WriteEventRecord(uint32_t virus_id, uint32_t virus_field, uint32_t event_type,
                                 const char* folder, const char* file_name, uint32_t module,
                                 uint32_t time) override {
    return kov::Guarded("VnLog::WriteEventRecord", 0, [&] {
      char id[16];
      // Eight digits and the terminator take 9 of the 16 bytes. Id 0x1A2B becomes "00001A2B", and
      // readers must parse this field as base 16.
      snprintf(id, sizeof(id), "%08X", virus_id);
      return kov::AppendLogRecord(
                 kov::LogRecordFilePath(), 'E',
                 {std::to_string(time), std::to_string(module), id, std::to_string(virus_field),
                  std::to_string(event_type), Utf8(folder), Utf8(file_name)})
                 ? 1
                 : 0;
    });
  }
  // The field order here is the file format that readers index by position. Returns 1 when the
  // record was appended.
  int __stdcall WriteSummaryRecord(uint32_t start, uint32_t end, uint32_t module, uint32_t viruses,
                                   uint32_t removed, uint32_t objects) override {
    return kov::Guarded("VnLog::WriteSummaryRecord", 0, [&] {
      return kov::AppendLogRecord(kov::LogRecordFilePath(), 'S',
                                  {std::to_string(start), std::to_string(end), std::to_string(module),
                                   std::to_string(viruses), std::to_string(removed), std::to_string(objects)})
                 ? 1
                 : 0;
    });
  }

 private:
  // The modules pass ANSI texts; the file keeps UTF-8.
  static std::string Utf8(const char* text) {
    // Goes by way of UTF-16, as Windows has no direct conversion between two code pages. A null
    // text becomes an empty field, so the number of fields stays the same.
    return text ? kov::FromWide(kov::ToWide(text), CP_UTF8) : std::string();
  }
};

}  // namespace

extern "C" kov::IVnLog* __stdcall QueryModuleObj() {
  return kov::Guarded("VnLog QueryModuleObj", static_cast<kov::IVnLog*>(nullptr),
                      [] { return static_cast<kov::IVnLog*>(new VnLog()); });
}

extern "C" void __stdcall ReleaseObj(kov::IVnLog* object, kov::IVnLog* /*same_object*/) {
  // The cast makes delete run VnLog's own destructor, so the object must come from this DLL's
  // QueryModuleObj. A null object is ignored, and the second argument is not used.
  delete static_cast<VnLog*>(object);
}
