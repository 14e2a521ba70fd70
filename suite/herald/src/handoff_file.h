// The hand-off file a crashed program leaves for Herald.exe: a UTF-16 INI
// file whose section "HERALD" names the files to show ("FILENUM", "FILE1",
// ...) and the address of the report service ("REPORTURL").
#pragma once

#include <string>
#include <vector>

namespace kov {

struct HandoffFile {
  std::wstring title;    // "TITLE", a text id of the alert
  std::wstring content;  // "CONTENT", a text id of the alert
  std::wstring key;      // "KEY", the product
  int type = 0;          // "TYPE"
  int read_only = 0;     // "READONLY"
  std::wstring report_url;
  std::vector<std::wstring> files;  // "FILE1" .. "FILE<FILENUM>", empty names left out
};

// Reads the file. Returns false when it does not exist or has no section "HERALD".
bool ReadHandoffFile(const std::wstring& path, HandoffFile* out);

}  // namespace kov
