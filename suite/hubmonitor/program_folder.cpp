/*
 * Takes the running executable's full path and cuts it at the last slash, giving an empty string
 * on failure or truncation.
 */
#include "program_folder.h"

#include <windows.h>

namespace kov::hubtools {

std::string ProgramFolder() {
  char path[MAX_PATH];
  DWORD size = GetModuleFileNameA(nullptr, path, sizeof(path));
  if (size == 0 || size >= sizeof(path)) return std::string();
  std::string folder(path, size);
  size_t slash = folder.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

}  // namespace kov::hubtools
