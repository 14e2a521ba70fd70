/*
 * Keeps a text file that maps virus ids to names, one line each: eight hex digits, a space, the
 * name. VirusNameReader loads only what was added since its last Refresh, and VirusNameWriter
 * appends a name after checking through its reader that the id is not there yet.
 */
#include "kov/virus_name_store.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "kov/paths.h"
#include "kov/virus_info.h"
#include "kov/wide_text.h"
#include "kov/win_handles.h"

namespace kov {

std::wstring VirusNameStorePath() {
  char data[MAX_PATH] = {};
  if (GetDataPath(sizeof(data), "Kov", data) <= 0) return std::wstring();
  return ToWide(std::string(data) + kVirusNameStoreFile);
}

bool VirusNameReader::Refresh() {
  if (path_.empty()) return false;
  ScopedFile file(CreateFileW(path_.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              0, nullptr));
  // A store that does not exist yet counts as read, with nothing in it; other open errors fail.
  if (!file) return GetLastError() == ERROR_FILE_NOT_FOUND;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0) return false;
  uint64_t end = static_cast<uint64_t>(size.QuadPart);
  if (end > kMaxVirusNameStore) end = kMaxVirusNameStore;
  if (end <= read_) return true;
  std::string bytes(static_cast<size_t>(end - read_), '\0');
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(read_);
  DWORD got = 0;
  if (!SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) ||
      !ReadFile(file.Get(), &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr))
    return false;
  bytes.resize(got);
  // After the loop, line is the offset behind the last complete line. With "0000002A Foo\r\n0000"
  // it is 14, so the four trailing digits stay unread.
  size_t line = 0;
  for (size_t next; (next = bytes.find('\n', line)) != std::string::npos; line = next + 1) {
    std::string text = bytes.substr(line, next - line);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // Ten is the shortest valid line: eight digits, the space and one character of name.
    if (text.size() < 10 || text[8] != ' ') continue;
    char* stop = nullptr;
    unsigned long id = strtoul(text.substr(0, 8).c_str(), &stop, 16);
    if (*stop || id == 0) continue;
    // emplace keeps the name already held, so the first line for an id wins.
    names_.emplace(static_cast<uint32_t>(id), text.substr(9));
  }
  read_ += line;  // a line without its end yet is read again next time
  return true;
}

const std::string* VirusNameReader::Find(uint32_t id) const {
  auto found = names_.find(id);
  return found == names_.end() ? nullptr : &found->second;
}

bool VirusNameWriter::Remember(const std::string& engine_name) {
  std::string name = OfficialVirusName(engine_name);
  uint32_t id = VirusIdFromName(name);
  if (name.empty() || name.find_first_of("\r\n") != std::string::npos) return false;
  if (reader_.Find(id)) return true;
  // Another writer may have added the id since the last look, so the file is read again before
  // appending.
  reader_.Refresh();
  if (reader_.Find(id)) return true;
  if (path_.empty()) return false;
  // FILE_APPEND_DATA without FILE_WRITE_DATA makes each write land at the end of the file,
  // wherever the pointer was moved to read the tail.
  ScopedFile file(CreateFileW(path_.c_str(), GENERIC_READ | FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, 0,
                              nullptr));
  if (!file) return false;
  char id_text[16];
  snprintf(id_text, sizeof(id_text), "%08X ", id);
  std::string line = id_text + name + "\r\n";
  // A line a writer left unfinished must not swallow this one.
  LARGE_INTEGER size, last;
  // Starting as a line end, so an empty or unreadable file gets no extra break.
  char tail = '\n';
  DWORD got = 0;
  if (GetFileSizeEx(file.Get(), &size) && size.QuadPart > 0) {
    last.QuadPart = size.QuadPart - 1;
    if (SetFilePointerEx(file.Get(), last, nullptr, FILE_BEGIN))
      ReadFile(file.Get(), &tail, 1, &got, nullptr);
    if (got == 1 && tail != '\n') line = "\r\n" + line;
  }
  DWORD written = 0;
  return WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
         written == line.size();
}

}  // namespace kov
