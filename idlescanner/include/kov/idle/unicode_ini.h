// An INI file written in UTF-16LE with a byte-order mark, for programs that
// read it with the wide profile functions. Section and key names are stored
// upper-cased (ASCII letters only) and in ascending code-unit order:
//   [SECTION]\r\n NAME=value\r\n ... and a final \r\n
// The entries live inside the object and writing allocates nothing, so that
// a crash handler can fill and save it in a process whose heap is damaged.
#pragma once

#include <cstddef>
#include <string>

namespace kov {

class UnicodeIniFile {
 public:
  static constexpr size_t kMaxEntries = 24;
  static constexpr size_t kMaxName = 32;    // characters of a section or key name, with its 0
  static constexpr size_t kMaxValue = 600;  // characters of a value, with its 0

  // Sets (or replaces) one value; names differing only in ASCII case are the
  // same name. False (nothing set) when a text is too long or the file is full.
  bool Set(const wchar_t* section, const wchar_t* key, const wchar_t* value);
  bool SetNumber(const wchar_t* section, const wchar_t* key, long long value);
  void Clear() { count_ = 0; }

  // The file's bytes.
  std::string Serialize() const;
  // Writes the file anew. Returns true when all bytes were written.
  bool Save(const char* path) const;

 private:
  struct Entry {
    wchar_t section[kMaxName];
    wchar_t key[kMaxName];
    wchar_t value[kMaxValue];
  };
  // Calls `write(units, count)` for every piece of the file, in order; stops
  // at the first false.
  template <typename Write>
  bool ForEachPiece(Write write) const;

  Entry entries_[kMaxEntries];
  size_t count_ = 0;
};

}  // namespace kov
