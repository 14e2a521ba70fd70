/*
 * Finds the path of the running program and splits paths into folder and file name.
 */
#include "kov/ui/host_program.h"

#include <windows.h>

namespace kov::ui {

std::string HostProgramPath() {
  char path[MAX_PATH] = {};
  DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A return equal to MAX_PATH means the path was cut, so no path is given rather than a wrong
  // one.
  if (length == 0 || length >= MAX_PATH) return std::string();
  return std::string(path, length);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  // The slash stays: "C:\App\a.exe" gives "C:\App\", ready for a name to be appended.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool FileExists(const std::string& path) {
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace kov::ui
