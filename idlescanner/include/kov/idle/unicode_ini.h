// An INI file written in UTF-16LE with a byte-order mark, for programs that
// read it with the wide profile functions. Section and key names are stored
// upper-cased (ASCII letters only) and in ascending code-unit order:
//   [SECTION]\r\n NAME=value\r\n ... and a final \r\n
#pragma once

#include <map>
#include <string>

namespace kov {

class UnicodeIniFile {
 public:
  // Sets (or replaces) one value; names differing only in ASCII case are the same name.
  void Set(const std::wstring& section, const std::wstring& key, const std::wstring& value);
  void SetNumber(const std::wstring& section, const std::wstring& key, long long value);

  // The file's bytes.
  std::string Serialize() const;
  // Writes the file anew. Returns true when all bytes were written.
  bool Save(const std::string& path) const;

 private:
  std::map<std::wstring, std::map<std::wstring, std::wstring>> sections_;
};

}  // namespace kov
