/*
 * Reads one section of an INI file into a HandoffFile, checking first that the file exists and the
 * section has entries. A missing key gives an empty text or 0 and does not fail the read.
 */
#include "handoff_file.h"

#include <windows.h>

namespace kov {
namespace {

const wchar_t kSection[] = L"HERALD";
const int kMaxFiles = 64;

std::wstring ReadText(const std::wstring& path, const std::wstring& key) {
  wchar_t text[1024] = {};
  ::GetPrivateProfileStringW(kSection, key.c_str(), L"", text, ARRAYSIZE(text), path.c_str());
  return text;
}

int ReadInt(const std::wstring& path, const wchar_t* key) {
  return static_cast<int>(::GetPrivateProfileIntW(kSection, key, 0, path.c_str()));
}

}  // namespace

bool ReadHandoffFile(const std::wstring& path, HandoffFile* out) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  // A probe for a non-empty section: the buffer may cut the entries short, as just a zero return
  // matters.
  wchar_t keys[64] = {};
  if (::GetPrivateProfileSectionW(kSection, keys, ARRAYSIZE(keys), path.c_str()) == 0) return false;

  HandoffFile file;
  file.title = ReadText(path, L"TITLE");
  file.content = ReadText(path, L"CONTENT");
  file.key = ReadText(path, L"KEY");
  file.type = ReadInt(path, L"TYPE");
  file.read_only = ReadInt(path, L"READONLY");
  file.report_url = ReadText(path, L"REPORTURL");
  int count = ReadInt(path, L"FILENUM");
  // A FILENUM of 100 reads FILE1 to FILE64, one of -1 reads none.
  if (count < 0) count = 0;
  if (count > kMaxFiles) count = kMaxFiles;
  for (int n = 1; n <= count; ++n) {
    const std::wstring name = ReadText(path, L"FILE" + std::to_wstring(n));
    if (!name.empty()) file.files.push_back(name);
  }
  *out = std::move(file);
  return true;
}

}  // namespace kov
