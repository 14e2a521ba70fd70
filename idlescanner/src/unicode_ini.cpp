#include "kov/idle/unicode_ini.h"

#include <windows.h>

#include "kov/win_handles.h"

namespace kov {
namespace {

std::wstring UpperAscii(std::wstring text) {
  for (wchar_t& c : text)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return text;
}

void AppendUtf16Le(std::string* out, const std::wstring& text) {
  for (wchar_t c : text) {
    const unsigned unit = static_cast<unsigned>(c) & 0xFFFF;
    out->push_back(static_cast<char>(unit & 0xFF));
    out->push_back(static_cast<char>(unit >> 8));
  }
}

}  // namespace

void UnicodeIniFile::Set(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
  sections_[UpperAscii(section)][UpperAscii(key)] = value;
}

void UnicodeIniFile::SetNumber(const std::wstring& section, const std::wstring& key, long long value) {
  Set(section, key, std::to_wstring(value));
}

std::string UnicodeIniFile::Serialize() const {
  std::string bytes = "\xFF\xFE";
  for (const auto& section : sections_) {
    AppendUtf16Le(&bytes, L"[" + section.first + L"]\r\n");
    for (const auto& key : section.second) AppendUtf16Le(&bytes, key.first + L"=" + key.second + L"\r\n");
  }
  AppendUtf16Le(&bytes, L"\r\n");
  return bytes;
}

bool UnicodeIniFile::Save(const std::string& path) const {
  const std::string bytes = Serialize();
  ScopedFile file(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  return ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

}  // namespace kov
