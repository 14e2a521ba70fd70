/*
 * Returns the running program's folder without a trailing slash.
 */
#include "kov/program_folder.h"

#include <windows.h>

namespace kov {

std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameA(nullptr, path, sizeof(path));
  // A length that fills the buffer means a cut path, so the result is empty.
  if (length == 0 || length >= sizeof(path)) return std::string();
  const std::string program(path, length);
  const std::size_t slash = program.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

}  // namespace kov
