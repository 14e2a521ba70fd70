/*
 * Holds the small decisions of a document scan as functions of their arguments alone, without
 * shared state: which paths and command lines matter, how a reported name is split and what a
 * result kind answers.
 */
#include "scan_rules.h"

#include <algorithm>
#include <cctype>
#include <cwchar>

namespace kov {

bool IsScannableDocument(const wchar_t* full_path) {
  if (!full_path) return false;
  const wchar_t* slash = wcsrchr(full_path, L'\\');
  if (!slash) return false;
  return _wcsicmp(slash + 1, L"Normal.dot") != 0;
}

// The switch must be the last thing on the line, in any case: "/embedding" matches, "-Embedding x"
// does not.
bool IsEmbeddedInstance(const std::string& command_line) {
  for (size_t at = command_line.find_first_of("-/"); at != std::string::npos;
       at = command_line.find_first_of("-/", at + 1)) {
    if (_stricmp(command_line.c_str() + at + 1, "Embedding") == 0) return true;
  }
  return false;
}

void SplitObjectPath(const std::string& object, std::string* folder, std::string* file_name) {
  size_t marker = object.find(">>");
  std::string head = (marker == std::string::npos || marker == 0) ? object : object.substr(0, marker);
  size_t slash = head.rfind('\\');
  // The folder is cut before any ">>", so "C:\d\a.zip>>b\c.doc" gives "C:\d" and "a.zip>>b\c.doc".
  if (slash != std::string::npos && slash > 0 && slash + 2 < object.size()) {
    *folder = object.substr(0, slash);
    *file_name = object.substr(slash + 1);
  } else {
    folder->clear();
    *file_name = object;
  }
}

HRESULT ScanResultOfKind(unsigned kind) {
  if (kind == 0) return S_OK;
  if (kind == 3 || kind == 5) return S_FALSE;
  return E_FAIL;
}

bool NamesOffice(const std::string& text) {
  std::string upper = text;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(toupper(c)); });
  return upper.find("OFFICE") != std::string::npos;
}

}  // namespace kov
