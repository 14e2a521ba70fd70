/*
 * Keeps settings in a fixed table sorted by upper-cased section and key, and writes them out as
 * UTF-16LE ini text. Set holds the order and stores each pair of names once. ForEachPiece depends
 * on that order, because it prints a section header only where the section differs from the entry
 * before. Serialize and Save both hand it a writer, so memory and disk get the same bytes.
 */
#include "kov/idle/unicode_ini.h"

#include <windows.h>

#include <cwchar>

#include "kov/win_handles.h"

namespace kov {
namespace {

// Copies `text` upper-cased (ASCII letters only); false when it does not fit.
bool CopyUpper(wchar_t* out, size_t size, const wchar_t* text) {
  const size_t length = std::wcslen(text);
  if (length + 1 > size) return false;
  for (size_t i = 0; i <= length; ++i) {
    const wchar_t c = text[i];
    out[i] = (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
  }
  return true;
}

// (section, key) order by code units.
int Compare(const wchar_t* section_a, const wchar_t* key_a, const wchar_t* section_b, const wchar_t* key_b) {
  const int sections = std::wcscmp(section_a, section_b);
  return sections != 0 ? sections : std::wcscmp(key_a, key_b);
}

}  // namespace

bool UnicodeIniFile::Set(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
  if (!section || !key || !value || std::wcslen(value) + 1 > kMaxValue) return false;
  // Both names are checked before the table changes, so a refused call leaves it as it was.
  wchar_t upper_section[kMaxName], upper_key[kMaxName];
  if (!CopyUpper(upper_section, kMaxName, section) || !CopyUpper(upper_key, kMaxName, key)) return false;
  size_t at = 0;
  while (at < count_ && Compare(entries_[at].section, entries_[at].key, upper_section, upper_key) < 0) ++at;
  if (at == count_ || Compare(entries_[at].section, entries_[at].key, upper_section, upper_key) != 0) {
    if (count_ == kMaxEntries) return false;
    // Moves the tail from its end, so no entry is overwritten before it is copied: with only TITLE
    // stored, CONTENT of the same section takes slot 0 and TITLE goes to 1.
    for (size_t n = count_; n > at; --n) entries_[n] = entries_[n - 1];
    ++count_;
    std::wcscpy(entries_[at].section, upper_section);
    std::wcscpy(entries_[at].key, upper_key);
  }
  std::wcscpy(entries_[at].value, value);
  return true;
}

bool UnicodeIniFile::SetNumber(const wchar_t* section, const wchar_t* key, long long value) {
  // The longest value, -9223372036854775808, takes 20 units and a 0.
  wchar_t text[24];
  std::swprintf(text, 24, L"%lld", value);
  return Set(section, key, text);
}

template <typename Write>
bool UnicodeIniFile::ForEachPiece(Write write) const {
  const wchar_t bom = 0xFEFF;
  if (!write(&bom, 1)) return false;
  for (size_t n = 0; n < count_; ++n) {
    const Entry& entry = entries_[n];
    if (n == 0 || std::wcscmp(entries_[n - 1].section, entry.section) != 0) {
      if (!write(L"[", 1) || !write(entry.section, std::wcslen(entry.section)) || !write(L"]\r\n", 3))
        return false;
    }
    if (!write(entry.key, std::wcslen(entry.key)) || !write(L"=", 1) ||
        !write(entry.value, std::wcslen(entry.value)) || !write(L"\r\n", 2))
      return false;
  }
  // An empty table still gives the mark and this line end, 6 bytes.
  return write(L"\r\n", 2);
}

std::string UnicodeIniFile::Serialize() const {
  std::string bytes;
  ForEachPiece([&](const wchar_t* units, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      // Low byte first, so the mark 0xFEFF becomes FF FE.
      const unsigned unit = static_cast<unsigned>(units[i]) & 0xFFFF;
      bytes.push_back(static_cast<char>(unit & 0xFF));
      bytes.push_back(static_cast<char>(unit >> 8));
    }
    return true;
  });
  return bytes;
}

bool UnicodeIniFile::Save(const char* path) const {
  // CREATE_ALWAYS empties an existing file at once, so a write that fails later leaves a partial
  // file and returns false.
  ScopedFile file(::CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  // Written piece by piece through a small buffer on the stack (UTF-16LE).
  return ForEachPiece([&](const wchar_t* units, size_t count) {
    unsigned char buffer[256];
    while (count > 0) {
      // At most 128 units a round: 300 go out as 128, 128 and 44.
      const size_t take = count < sizeof(buffer) / 2 ? count : sizeof(buffer) / 2;
      for (size_t i = 0; i < take; ++i) {
        const unsigned unit = static_cast<unsigned>(units[i]) & 0xFFFF;
        buffer[2 * i] = static_cast<unsigned char>(unit & 0xFF);
        buffer[2 * i + 1] = static_cast<unsigned char>(unit >> 8);
      }
      DWORD written = 0;
      const DWORD bytes = static_cast<DWORD>(take * 2);
      // A short write counts as a failure too.
      if (!::WriteFile(file.Get(), buffer, bytes, &written, nullptr) || written != bytes) return false;
      units += take;
      count -= take;
    }
    return true;
  });
}

}  // namespace kov
