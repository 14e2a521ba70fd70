/*
 * Loads libraries by full path only, so the usual search through the current directory and PATH
 * never picks the file. The other loaders work out a folder and end in LoadSuiteLibrary, which
 * checks folder and name. A refused argument gives null with ERROR_INVALID_PARAMETER as the last
 * error.
 */
#include "kov/library_load.h"

#include <cstring>

#include "kov/program_folder.h"

namespace kov {
namespace {

bool IsAbsoluteFolder(const std::string& folder) {
  // "C:\Suite" passes; "C:Suite" and "\Suite" depend on the current directory or drive and do not.
  if (folder.size() >= 3 && folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/')) return true;
  // Two equal leading slashes mark a network path.
  return folder.size() >= 2 && (folder[0] == '\\' || folder[0] == '/') && folder[0] == folder[1];
}

// The colon is barred as well, so a name cannot bring its own drive.
bool IsBareFileName(const char* name) {
  return name && *name && std::strpbrk(name, "\\/:") == nullptr && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0;
}

HMODULE Refuse() {
  ::SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

}  // namespace

HMODULE LoadSuiteLibrary(const std::string& folder, const char* name) {
  if (!IsBareFileName(name) || !IsAbsoluteFolder(folder)) return Refuse();
  // The altered search order wants backslashes throughout.
  std::string path = folder;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  if (path.back() != '\\') path += '\\';
  path += name;
  // With this flag the library's own dependencies are looked for in its folder first, not in the
  // program's.
  return ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

HMODULE LoadSystemLibrary(const char* name) {
  char folder[MAX_PATH] = {};
  const UINT length = ::GetSystemDirectoryA(folder, MAX_PATH);
  // A buffer that is too small makes the call return the size it needs, so a length of MAX_PATH or
  // more means no path was written.
  if (length == 0 || length >= MAX_PATH) return Refuse();
  return LoadSuiteLibrary(std::string(folder, length), name);
}

HMODULE LoadHostLibrary(const char* name) {
  if (!IsBareFileName(name)) return Refuse();
  const std::string host = ProgramFolder();
  HMODULE library = host.empty() ? nullptr : LoadSuiteLibrary(host, name);
  if (library) return library;
  // Saved now because the calls inside ModuleFolderOf may change the last error.
  const DWORD host_error = ::GetLastError();
  const std::string own = ModuleFolderOf(reinterpret_cast<const void*>(&LoadHostLibrary));
  // When this module lies in the program's folder, a second try would only repeat the first.
  if (own.empty() || _stricmp(own.c_str(), host.c_str()) == 0) {
    ::SetLastError(host.empty() ? ERROR_MOD_NOT_FOUND : host_error);
    return nullptr;
  }
  return LoadSuiteLibrary(own, name);
}

HMODULE LoadLibraryFile(const char* file) {
  if (!file || !*file) return Refuse();
  const char* slash = std::strrchr(file, '\\');
  const char* forward = std::strrchr(file, '/');
  // The later of the two separators ends the folder: "C:\a/b.dll" splits into "C:\a" and "b.dll".
  if (forward && (!slash || forward > slash)) slash = forward;
  if (!slash) return LoadHostLibrary(file);
  return LoadSuiteLibrary(std::string(file, static_cast<size_t>(slash - file)), slash + 1);
}

std::string ModuleFolderOf(const void* address) {
  MEMORY_BASIC_INFORMATION info = {};
  if (!address || ::VirtualQuery(address, &info, sizeof(info)) == 0 || !info.AllocationBase)
    return std::string();
  char path[MAX_PATH] = {};
  // For an address inside a loaded module, the allocation base is the module's handle.
  const DWORD length = ::GetModuleFileNameA(static_cast<HMODULE>(info.AllocationBase), path, MAX_PATH);
  // A path that was cut has length MAX_PATH and is dropped, as its folder could be wrong.
  if (length == 0 || length >= MAX_PATH) return std::string();
  const std::string file(path, length);
  const size_t slash = file.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

}  // namespace kov
