#include "attachment_name.h"

#include <windows.h>

#include <cstring>

namespace kov::notesift {
namespace {

bool IsDeviceName(std::string base) {
  base = base.substr(0, base.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  CharUpperBuffA(&base[0], static_cast<DWORD>(base.size()));
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
  for (const char* device : kDevices)
    if (base == device) return true;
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
  return name.substr(start);
}

bool IsPlainName(const std::string& name) {
  if (name.empty() || name.size() > 200 || name == "." || name == "..") return false;
  if (name.back() == '.' || name.back() == ' ') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (IsDBCSLeadByte(c) && i + 1 < name.size()) {
      ++i;
      continue;
    }
    if (c < 32 || strchr("<>:\"|?*", c)) return false;
  }
  return !IsDeviceName(name);
}

}  // namespace

std::string SafeAttachmentName(const std::string& native_name, unsigned index) {
  std::string name = LastComponent(native_name);
  if (IsPlainName(name)) return name;
  return "Attachment" + std::to_string(index) + ".att";
}

}  // namespace kov::notesift
