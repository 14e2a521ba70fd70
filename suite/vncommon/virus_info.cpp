#include "virus_info.h"

#include <windows.h>

#include <fstream>

#include "kov/engine_settings.h"
#include "kov/win_handles.h"

namespace kov {
namespace {

// The field of a signature line that holds the name, by file extension.
int NameField(const std::string& path, char* separator) {
  size_t dot = path.find_last_of('.');
  std::string extension = dot == std::string::npos ? "" : path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  *separator = ':';
  if (extension == "ndb") return 0;
  if (extension == "hdb" || extension == "hsb" || extension == "mdb" || extension == "msb") return 2;
  if (extension == "ldb") {
    *separator = ';';
    return 0;
  }
  return -1;
}

}  // namespace

void VirusInfoService::AddDatabaseFile(const std::string& path) {
  char separator = ':';
  int field = NameField(path, &separator);
  if (field < 0) return;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    size_t start = 0;
    for (int i = 0; i < field && start != std::string::npos; ++i) {
      start = line.find(separator, start);
      if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) continue;
    std::string name = line.substr(start, line.find(separator, start) - start);
    if (!name.empty()) names_[VirusIdFromName(name)] = name;
  }
}

int __stdcall VirusInfoService::InitEnv(void* /*reserved*/) {
  names_.clear();
  std::string folder = LoadEngineSettings().signatures;
  WIN32_FIND_DATAA found;
  ScopedFind find(FindFirstFileA((folder + "\\*").c_str(), &found));
  if (find) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        AddDatabaseFile(folder + "\\" + found.cFileName);
    } while (FindNextFileA(find.Get(), &found));
  }
  return names_.empty() ? 0 : 1;
}

int __stdcall VirusInfoService::GetVirusName(uint32_t virus_id, char* name, uint32_t size,
                                             void* /*language*/) {
  if (!name || size == 0) return 0;
  name[0] = '\0';
  auto found = names_.find(virus_id);
  if (found == names_.end()) return 0;
  size_t length = found->second.size() < size - 1 ? found->second.size() : size - 1;
  memcpy(name, found->second.data(), length);
  name[length] = '\0';
  return static_cast<int>(length);
}

}  // namespace kov
