/*
 * Builds text entries about infected mails and library failures and appends them to a dated file
 * for each kind. The two write functions join a timed header, the mail's fields and their own
 * labelled values, and AppendEntry checks the switch, cuts the entry and writes it. The file is
 * opened anew for each entry, so the date in its name follows the local clock.
 */
#include "daily_log.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "kov/whole_char_cut.h"
#include "kov/win_handles.h"
#include "module_state.h"
#include "resource.h"

namespace kov::notesift {
namespace {

std::string LogPath(const char* prefix) {
  char temp[MAX_PATH] = "";
  GetTempPathA(sizeof(temp), temp);
  std::string folder = temp;
  if (folder.empty() || folder.back() != '\\') folder += "\\";
  SYSTEMTIME now;
  GetLocalTime(&now);
  char name[64];
  // On 3 March 2009 the prefix "VnVirus" gives "VnNotes\VnVirus20090303.log"; IsDailyLogName must
  // keep matching this form, or Init would delete the logs.
  snprintf(name, sizeof(name), "VnNotes\\%s%04d%02d%02d.log", prefix, now.wYear, now.wMonth, now.wDay);
  return folder + name;
}

std::string Header(unsigned id) {
  char header[300];
  // The table text is the format string, so every translation of it may hold at most one
  // conversion, a %s for the time.
  snprintf(header, sizeof(header), Text(id).c_str(), StandardTimeText().c_str());
  return header;
}

void AppendEntry(const char* prefix, std::string entry) {
  if (!DailyLogsOn()) return;
  // At most 10239 bytes remain, and what is lost is the end of the entry.
  entry.resize(WholeCharacterCut(entry, kLogEntrySize - 1));
  // Append access puts each write at the end of the file, and the sharing flags let another
  // process log to it at the same time.
  ScopedFile file(CreateFileA(LogPath(prefix).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  DWORD written = 0;
  WriteFile(file.Get(), entry.data(), static_cast<DWORD>(entry.size()), &written, nullptr);
}

std::string Mail(const ST_NotesScanReport& report) {
  return Text(IDS_LABEL_SUBJECT) + report.subject + Text(IDS_LABEL_SENDER) + report.sender +
         Text(IDS_LABEL_RECIPIENTS) + report.recipients;
}

}  // namespace

bool IsDailyLogName(const std::string& file_name) {
  // The prefix has 7 characters and ".log" has 4, so more than 11 requires at least one character
  // between them.
  return file_name.size() > 11 &&
         (_strnicmp(file_name.c_str(), "VnVirus", 7) == 0 ||
          _strnicmp(file_name.c_str(), "VnError", 7) == 0) &&
         _stricmp(file_name.c_str() + file_name.size() - 4, ".log") == 0;
}

// Read again for each entry, so a change in the file works without a restart; a missing file or
// key gives 0, which means off.
bool DailyLogsOn() { return GetPrivateProfileIntA("debug", "log", 0, "Kov.ini") != 0; }

std::string StandardTimeText() {
  time_t now = time(nullptr);
  struct tm local = *localtime(&now);
  char text[32] = "";
  strftime(text, sizeof(text), "%a %b %d %H:%M:%S %Y", &local);
  return text;
}

std::string HandlingText(uint32_t last_result) {
  switch (last_result) {
    case 3:
      return Text(IDS_HANDLED_CLEANED);
    case 5:
      return Text(IDS_HANDLED_DELETED);
    case 2:
      return Text(IDS_HANDLED_IGNORED);
    // Codes without a case of their own, such as the 15 set for an object that needs unpacking,
    // get this general text.
    default:
      return Text(IDS_HANDLED_OTHER);
  }
}

void WriteVirusLogEntry(const ST_NotesScanReport& report, const std::string& attachment,
                        const std::string& virus_name, uint32_t last_result) {
  AppendEntry("VnVirus", Header(IDS_VIRUS_HEADER) + Mail(report) + Text(IDS_LABEL_ATTACHMENT) + attachment +
                             Text(IDS_LABEL_VIRUS) + virus_name + Text(IDS_LABEL_HANDLING) +
                             HandlingText(last_result) + "\r\n\r\n");
}

void WriteErrorLogEntry(const ST_NotesScanReport& report, const std::string& function,
                        const std::string& description) {
  AppendEntry("VnError", Header(IDS_ERROR_HEADER) + Mail(report) + Text(IDS_LABEL_FUNCTION) + function +
                             Text(IDS_LABEL_DESCRIPTION) + description + "\r\n\r\n");
}

}  // namespace kov::notesift
