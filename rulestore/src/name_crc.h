// Names reach the behaviour monitor as CRCs of their upper-cased text: of the
// long form and of the short (8.3) form. The four reductions below differ in
// whether the text comes from a database (UTF-8) or a caller (ANSI), whether a
// leading path macro is expanded, and whether the short form is asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace kov {

// Longest text hashed as a path, in bytes.
constexpr std::size_t kMaxHashedPathBytes = 511;
// Longest text hashed as a plain name, in bytes.
constexpr std::size_t kMaxHashedNameBytes = 260;

// CRC-32 (reflected 0xEDB88320) started from 1: zlib's crc32(1, data, size).
std::uint32_t NameCrc(const char* data, std::size_t size);
inline std::uint32_t NameCrc(const std::string& text) { return NameCrc(text.data(), text.size()); }

// Upper-cases the ASCII letters only; every other byte stays.
void UpperAscii(std::string* text);

struct PathCrcSet {
  std::uint32_t LongCrc = 0;
  std::uint32_t LongLen = 0;
  std::uint32_t ShortCrc = 0;
  std::uint32_t ShortLen = 0;
};

// CRCs of an ANSI path as given (no macros): the long form cut to 511 bytes
// and the short form from GetShortPathNameA, or the long values when the
// system has no short form. Returns 1 (0 only for a null text).
int PathCrcs(const char* ansi, PathCrcSet* out);

// CRCs of a UTF-8 text from a database: "*..." gives zeros, anything else is
// converted to ANSI, its leading macro expanded, and hashed by PathCrcs.
// Returns 0 for a null text.
int StoredPathCrcs(const char* utf8, PathCrcSet* out);

// CRC and length of a UTF-8 text from a database, converted to ANSI, cut to
// 260 bytes and upper-cased; no macros, no short form. 0 for a null text.
int StoredNameCrc(const char* utf8, std::uint32_t* crc, std::uint32_t* length);

// CRC and length of an ANSI text cut to 511 bytes and upper-cased. 0 for null.
int NameCrcOf(const char* ansi, std::uint32_t* crc, std::uint32_t* length);

// Remembers the results of StoredPathCrcs (and of PathCrcs for key paths) for
// the texts already seen, so that one enumeration asks the system for the
// short form of each distinct name once. Keep one for the length of one call:
// the file system may change between calls.
class PathCrcMemo {
 public:
  int StoredPathCrcs(const char* utf8, PathCrcSet* out);
  // Conversion and PathCrcs only (no "*" rule, no macros): registry key paths.
  int StoredKeyCrcs(const char* utf8, PathCrcSet* out);

 private:
  std::unordered_map<std::string, PathCrcSet> paths_;
  std::unordered_map<std::string, PathCrcSet> keys_;
};

}  // namespace kov
