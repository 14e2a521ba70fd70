#include "kov/idle/crash_folder.h"

#include <windows.h>

#include "kov/paths.h"

namespace kov {
namespace {

bool IsLink(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsWindows9x() { return (::GetVersion() & 0x80000000u) != 0; }

}  // namespace

std::string CrashBasePath(const char* product) {
  char folder[MAX_PATH] = {};
  if (IsWindows9x()) {
    if (!GetInstallPath(product, folder, sizeof(folder))) return std::string();
  } else {
    if (GetProductFolder(0, 1, folder, product, sizeof(folder)) == 0) return std::string();
    // The product folder and the "Ostrel" folder above it must be real folders.
    std::string path = folder;
    const size_t slash = path.find_last_of('\\');
    if (IsLink(path) || (slash != std::string::npos && IsLink(path.substr(0, slash)))) return std::string();
    const DWORD attributes = ::GetFileAttributesA(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      return std::string();
  }
  std::string base = folder;
  if (!base.empty() && base.back() == '\\') base.pop_back();
  base += "\\KovCrash";
  return base.size() + 5 < MAX_PATH ? base : std::string();  // room for ".mdmp"
}

HANDLE CreateCrashFile(const char* path) {
  if (path == nullptr || path[0] == '\0') return INVALID_HANDLE_VALUE;
  // No std::string here: the crash handler calls this with the heap possibly damaged.
  const DWORD attributes = ::GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    ::DeleteFileA(path);  // removes the link itself
  return ::CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace kov
