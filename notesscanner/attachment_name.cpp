/*
 * Turns the name a mail gives an attachment into a local path that no other attachment of the call
 * has. Reserve gets a plain name from SafeAttachmentName, lets Free test it against path length,
 * scanner prefixes, taken names and the disk, and has Take record the choice; generated names are
 * the fallback. Free and Take compare the same upper-case wide form and must change together.
 */
#include "attachment_name.h"

#include <windows.h>

#include <cstring>

#include "kov/wide_text.h"

namespace kov::notesift {
namespace {

bool IsDeviceName(std::string base) {
  // Windows sees a device in a name with an extension too, so the cut is at the first dot:
  // "nul.tar.gz" becomes "nul" and "COM1 .txt" becomes "COM1".
  base = base.substr(0, base.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  CharUpperBuffA(&base[0], static_cast<DWORD>(base.size()));
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
  for (const char* device : kDevices)
    if (base == device) return true;
  // The length must be exactly 4, so "COM1" is refused while "COM10" passes as an ordinary name.
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '0' && base[3] <= '9';
}

// The last component after "\" or "/", stepping over double-byte characters
// whose second byte looks like a slash.
std::string LastComponent(const std::string& name) {
  size_t start = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (IsDBCSLeadByte(c) && i + 1 < name.size()) {
      ++i;
      continue;
    }
    if (c == '\\' || c == '/') start = i + 1;
  }
  // A name that ends in a slash gives an empty result, which IsPlainName refuses, so the generated
  // name is used.
  return name.substr(start);
}

bool IsPlainName(const std::string& name) {
  if (name.empty() || name.size() > 200 || name == "." || name == "..") return false;
  if (name.back() == '.' || name.back() == ' ') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // The second byte is skipped because it can have the value of a refused character, such as
    // 0x7C for "|".
    if (IsDBCSLeadByte(c) && i + 1 < name.size()) {
      ++i;
      continue;
    }
    if (c < 32 || strchr("<>:\"|?*", c)) return false;
  }
  return !IsDeviceName(name);
}

std::wstring UpperCase(const std::string& name) {
  std::wstring wide = ToWide(name);
  if (!wide.empty()) CharUpperBuffW(&wide[0], static_cast<DWORD>(wide.size()));
  return wide;
}

// The scanner's own files in its folder: "VirusReport<thread>.txt" and the
// daily logs "VnVirus<date>.log" and "VnError<date>.log".
bool IsScannerFileName(const std::wstring& upper) {
  for (const wchar_t* prefix : {L"VIRUSREPORT", L"VNVIRUS", L"VNERROR"})
    if (upper.compare(0, wcslen(prefix), prefix) == 0) return true;
  return false;
}

}  // namespace

std::string SafeAttachmentName(const std::string& native_name, unsigned index) {
  std::string name = LastComponent(native_name);
  if (IsPlainName(name)) return name;
  return "Attachment" + std::to_string(index) + ".att";
}

bool LocalNames::Free(const std::string& name) const {
  std::wstring upper = UpperCase(name);
  // The strict comparison leaves room for the ending null: with a folder of 100 bytes, a name of
  // 159 gives 259 and fits, 160 does not. The disk check also passes over files left from earlier.
  return folder_.size() + name.size() < MAX_PATH && !IsScannerFileName(upper) && taken_.count(upper) == 0 &&
         GetFileAttributesA((folder_ + name).c_str()) == INVALID_FILE_ATTRIBUTES;
}

std::string LocalNames::Take(const std::string& name) {
  taken_.insert(UpperCase(name));
  return folder_ + name;
}

std::string LocalNames::Reserve(const std::string& native_name, unsigned index) {
  std::string name = SafeAttachmentName(native_name, index);
  if (Free(name)) return Take(name);
  const std::string generated = "Attachment" + std::to_string(index);
  if (Free(generated + ".att")) return Take(generated + ".att");
  // For index 3 the names tried are "Attachment3.att", then "Attachment3_1.att" up to
  // "Attachment3_999.att". When none is free, the result is empty and nothing is marked as taken.
  for (unsigned n = 1; n < 1000; ++n) {
    name = generated + "_" + std::to_string(n) + ".att";
    if (Free(name)) return Take(name);
  }
  return "";
}

}  // namespace kov::notesift
