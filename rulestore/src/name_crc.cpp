// The four ways a name becomes CRCs.

#include "name_crc.h"

#include <windows.h>
#include <zlib.h>

#include <cstring>

#include "ansi_text.h"
#include "path_macros.h"

namespace kov {

std::uint32_t NameCrc(const char* data, std::size_t size) {
  // The value carries over from chunk to chunk, so the result is the same as one pass over the
  // whole text. Empty input never enters the loop and gives 1.
  uLong crc = 1;
  const Bytef* bytes = reinterpret_cast<const Bytef*>(data);
  while (size > 0) {
    // zlib's crc32 takes its length as a uInt, which may be narrower than size_t, so a long text
    // is fed in pieces of at most 1 GiB.
    const uInt chunk = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
    crc = crc32(crc, bytes, chunk);
    bytes += chunk;
    size -= chunk;
  }
  return static_cast<std::uint32_t>(crc);
}

void UpperAscii(std::string* text) {
  for (char& c : *text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

namespace {

// The first `max` bytes of `text`.
std::string Prefix(const char* text, std::size_t max) {
  std::size_t length = 0;
  while (length < max && text[length]) ++length;
  return std::string(text, length);
}

// The text is taken by value, so the upper-casing touches only a copy and PathCrcs can still hand
// the original spelling to the system.
std::uint32_t UpperCrc(std::string text) {
  UpperAscii(&text);
  return NameCrc(text);
}

}  // namespace

int PathCrcs(const char* ansi, PathCrcSet* out) {
  if (!ansi || !out) return 0;
  const std::string path = Prefix(ansi, kMaxHashedPathBytes);
  out->LongLen = static_cast<std::uint32_t>(path.size());
  out->LongCrc = UpperCrc(path);
  char short_form[kMaxHashedPathBytes + 1];
  const DWORD length = GetShortPathNameA(path.c_str(), short_form, sizeof(short_form));
  // The call returns 0 on failure, such as a path that does not exist, and the needed size when
  // the buffer is too small. Only 1 to 511 is therefore the length of a text really written.
  if (length > 0 && length < sizeof(short_form)) {
    out->ShortLen = length;
    out->ShortCrc = UpperCrc(std::string(short_form, length));
  } else {
    out->ShortLen = out->LongLen;
    out->ShortCrc = out->LongCrc;
  }
  return 1;
}

int StoredPathCrcs(const char* utf8, PathCrcSet* out) {
  if (!utf8 || !out) return 0;
  const std::string ansi = Utf8ToAnsi(utf8, kMaxHashedTextChars);
  // The test runs before macro expansion and still reports success: "*.exe" gives four zeros and
  // 1. An empty text is not caught here and goes on to PathCrcs.
  if (!ansi.empty() && ansi[0] == '*') {
    *out = PathCrcSet();
    return 1;
  }
  return PathCrcs(ExpandPathMacro(ansi.c_str()).c_str(), out);
}

int StoredNameCrc(const char* utf8, std::uint32_t* crc, std::uint32_t* length) {
  if (!utf8 || !crc || !length) return 0;
  const std::string ansi = Utf8ToAnsi(utf8, kMaxHashedTextChars);
  const std::string name = Prefix(ansi.c_str(), kMaxHashedNameBytes);
  *length = static_cast<std::uint32_t>(name.size());
  *crc = UpperCrc(name);
  return 1;
}

int NameCrcOf(const char* ansi, std::uint32_t* crc, std::uint32_t* length) {
  if (!ansi || !crc || !length) return 0;
  const std::string name = Prefix(ansi, kMaxHashedPathBytes);
  *length = static_cast<std::uint32_t>(name.size());
  *crc = UpperCrc(name);
  return 1;
}

int PathCrcMemo::StoredPathCrcs(const char* utf8, PathCrcSet* out) {
  if (!utf8 || !out) return 0;
  const auto found = paths_.find(utf8);
  if (found != paths_.end()) {
    *out = found->second;
    return 1;
  }
  // The kov:: prefix selects the free function; without it the member would call itself without
  // end.
  const int result = kov::StoredPathCrcs(utf8, out);
  if (result) paths_.emplace(utf8, *out);
  return result;
}

int PathCrcMemo::StoredKeyCrcs(const char* utf8, PathCrcSet* out) {
  if (!utf8 || !out) return 0;
  // Key paths need their own map because one text can have two results: "*" gives zeros in paths_
  // but is hashed as it stands here.
  const auto found = keys_.find(utf8);
  if (found != keys_.end()) {
    *out = found->second;
    return 1;
  }
  const int result = PathCrcs(Utf8ToAnsi(utf8, kMaxHashedTextChars).c_str(), out);
  if (result) keys_.emplace(utf8, *out);
  return result;
}

}  // namespace kov
