#include "kov/library_load.h"

namespace kov {
namespace {

bool IsAbsoluteFolder(const std::string& folder) {
  if (folder.size() >= 3 && folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/')) return true;
  return folder.size() >= 2 && (folder[0] == '\\' || folder[0] == '/') && folder[0] == folder[1];
}

}  // namespace

HMODULE LoadSuiteLibrary(const std::string& folder, const char* name) {
  if (!name || !*name || !IsAbsoluteFolder(folder)) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string path = folder;
  if (path.back() != '\\' && path.back() != '/') path += '\\';
  path += name;
  return ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HMODULE LoadSystemLibrary(const char* name) {
  char folder[MAX_PATH] = {};
  const UINT length = ::GetSystemDirectoryA(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  return LoadSuiteLibrary(std::string(folder, length), name);
}

std::string ModuleFolderOf(const void* address) {
  MEMORY_BASIC_INFORMATION info = {};
  if (!address || ::VirtualQuery(address, &info, sizeof(info)) == 0 || !info.AllocationBase)
    return std::string();
  char path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameA(static_cast<HMODULE>(info.AllocationBase), path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::string();
  const std::string file(path, length);
  const size_t slash = file.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

}  // namespace kov
