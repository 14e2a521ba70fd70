/*
 * Writes and reads the tab-separated log file, one record per line. AppendLogRecord and
 * ReadLogRecords share nothing but the file and its line format, so a change to one needs its
 * match in the other.
 */
#include "log_record_file.h"

#include <windows.h>

#include <fstream>

#include "kov/paths.h"
#include "kov/vnlog.h"
#include "kov/win_handles.h"

namespace kov {

std::string LogRecordFilePath() {
  char data[MAX_PATH] = {};
  GetDataPath(sizeof(data), "Kov", data);
  return std::string(data) + kVnLogFile;
}

bool AppendLogRecord(const std::string& file, char kind, const std::vector<std::string>& fields) {
  std::string line(1, kind);
  // Taken by value, since separators inside the text are overwritten.
  for (std::string field : fields) {
    for (char& c : field)
      if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    line += "\t" + field;
  }
  line += "\r\n";
  // Appends from several processes: open, append, close.
  ScopedFile out(CreateFileA(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return out && WriteFile(out.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
         written == line.size();
}

std::vector<LogRecord> ReadLogRecords(const std::string& file) {
  std::vector<LogRecord> records;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // Binary mode leaves the '\r' of the line ending in place.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 2 || (line[0] != 'E' && line[0] != 'S') || line[1] != '\t') continue;
    LogRecord record;
    record.kind = line[0];
    size_t start = 2;
    // Empty fields are kept: "a", tab, tab, "b" gives three fields, so the count below still fits.
    for (;;) {
      size_t tab = line.find('\t', start);
      record.fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    size_t expected = record.kind == 'E' ? 7 : 6;
    // A record with another number of fields is dropped whole, and reading goes on.
    if (record.fields.size() == expected) records.push_back(record);
  }
  return records;
}

}  // namespace kov
