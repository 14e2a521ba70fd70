// The record file of VnLog.dll: "VnLog.txt" in the suite's data folder, one
// UTF-8 line per record, fields separated by tabs:
//   E <time> <module> <virus id, hex> <virus field> <event type> <folder> <file name>
//   S <start> <end> <module> <viruses> <removed> <objects>
// Times are seconds since 1970. Tabs and line breaks inside texts become spaces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kov {

struct LogRecord {
  char kind = 'E';                  // 'E' event, 'S' summary
  std::vector<std::string> fields;  // after the kind, as written
};

// The record file of product "Kov" (data folder + "VnLog.txt").
std::string LogRecordFilePath();
// Appends one record line; false when the file cannot be written.
bool AppendLogRecord(const std::string& file, char kind, const std::vector<std::string>& fields);
// Every record of the file, in order; lines that are not records are skipped.
std::vector<LogRecord> ReadLogRecords(const std::string& file);

}  // namespace kov
