/*
 * Builds the full paths of the library's files from two folders, either given by the caller or
 * derived from the running program and the suite's data path.
 */
#include "trust_folders.h"

#include <windows.h>

#include "kov/paths.h"

namespace kov::trust {

TrustFolders TrustFolders::In(const std::string& host_folder, const std::string& data_folder) {
  TrustFolders folders;
  folders.host_folder = host_folder;
  folders.catalogue = host_folder + "\\KnownApps.xml";
  folders.user_ini = host_folder + "\\KnownAppsUser.ini";
  // No backslash is added here, unlike for host_folder: "D:\Data" would give "D:\DataDefApps.ini".
  folders.def_apps_ini = data_folder + "DefApps.ini";
  folders.xml_reader = host_folder + "\\VNXML.DLL";
  return folders;
}

TrustFolders TrustFolders::ForHostProgram() {
  char program[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(nullptr, program, MAX_PATH);
  // A return of MAX_PATH means the path was cut off, so it counts as a failure.
  std::string host = n > 0 && n < MAX_PATH ? std::string(program, n) : std::string();
  size_t slash = host.rfind('\\');
  host = slash == std::string::npos ? std::string() : host.substr(0, slash);
  char data[MAX_PATH] = {};
  GetDataPath(MAX_PATH, "Kov", data);
  return In(host, data);
}

}  // namespace kov::trust
