// The daily logs of infected mails and of Notes library failures in the
// scanner's temporary folder, written only while "log" of section "debug" in
// the Windows folder's "Kov.ini" is non-zero.
#pragma once

#include <string>

#include "scan_types.h"

namespace kov::notesift {

// Entries are cut (at a whole character) to fit this many bytes.
constexpr size_t kLogEntrySize = 10240;

// "Tue Mar 03 10:20:30 2009" of the current local time.
std::string StandardTimeText();

// The handling text of a last result code (texts 10 to 13).
std::string HandlingText(uint32_t last_result);

// One entry of "VnVirus<yyyymmdd>.log": `virus_name` is the attachment's virus.
void WriteVirusLogEntry(const ST_NotesScanReport& report, const std::string& attachment,
                        const std::string& virus_name, uint32_t last_result);
// One entry of "VnError<yyyymmdd>.log".
void WriteErrorLogEntry(const ST_NotesScanReport& report, const std::string& function,
                        const std::string& description);

// Whether `file_name` (no folder) is one of the daily logs' names: they live
// in the scanner's folder, which Init empties of everything else.
bool IsDailyLogName(const std::string& file_name);

// Whether Kov.ini switches the daily logs on.
bool DailyLogsOn();

}  // namespace kov::notesift
