// VnLogView.exe: prints the records of VnLog.dll ("VnLog.txt" in the suite's
// data folder, or the file given on the command line) with virus names and
// outcome texts.
#include <windows.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "kov/debug_log.h"
#include "kov/scan_event_text.h"
#include "kov/virus_names.h"
#include "log_record_file.h"

const kov::LogProfile kov::kLogProfile = {10000, kov::LogProfile::kNullTextRefreshOnly, false};

namespace {

const char* ModuleText(int module) {
  switch (module) {
    case 66:
      return "Notes";
    case 67:
      return "Office";
    case 68:
      return "KovScan";
    default:
      return "module";
  }
}

// Text that is no number is read as 0 and prints as the start of 1970 in local time. The "?" stays
// when localtime cannot convert the value and returns null.
std::string TimeText(const std::string& seconds) {
  time_t value = static_cast<time_t>(_atoi64(seconds.c_str()));
  char text[32] = "?";
  struct tm* local = localtime(&value);
  if (local) strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", local);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file = argc > 1 ? argv[1] : kov::LogRecordFilePath();
  std::vector<kov::LogRecord> records = kov::ReadLogRecords(file);
  kov::VirusNames names;
  printf("%s: %u records\n", file.c_str(), static_cast<unsigned>(records.size()));
  for (const kov::LogRecord& r : records) {
    const auto& f = r.fields;
    // The field numbers depend on the kind: an event has its module in field 1, a summary in field
    // 2, because field 1 there is the end time.
    if (r.kind == 'E') {
      // The virus id is stored in hexadecimal: "1F" gives 31.
      uint32_t id = static_cast<uint32_t>(strtoul(f[2].c_str(), nullptr, 16));
      // With an empty folder field the name stands alone, without a leading backslash.
      std::string path = f[5].empty() ? f[6] : f[5] + "\\" + f[6];
      printf("%s  %-7s %-17s %-22s %s\n", TimeText(f[0]).c_str(), ModuleText(atoi(f[1].c_str())),
             kov::ScanEventText(atoi(f[4].c_str())), names.Name(id).c_str(), path.c_str());
    } else {
      // The duration is end minus start: 1060 and 1000 print as "60 s".
      printf("%s  %-7s summary: %s viruses, %s removed, %s objects, %s s\n", TimeText(f[0]).c_str(),
             ModuleText(atoi(f[2].c_str())), f[3].c_str(), f[4].c_str(), f[5].c_str(),
             std::to_string(_atoi64(f[1].c_str()) - _atoi64(f[0].c_str())).c_str());
    }
  }
  return 0;
}
