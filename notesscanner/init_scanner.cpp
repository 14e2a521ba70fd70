// Init: the monitoring list check, the temporary folder and item 97.
#include <windows.h>

#include <cstring>
#include <vector>

#include "kov/app_manager_loader.h"
#include "kov/cfg_manager.h"
#include "kov/paths.h"
#include "kov/vn_config_base.h"
#include "daily_log.h"
#include "module_state.h"
#include "scan_note.h"
#include "trace_log.h"

namespace kov::notesift {
namespace {

constexpr uint32_t kSettingsApplication = 0x4013;

// Whether item 2 of the node at `path` lists "Notes" (any case).
bool NodeListsNotes(CVnConfigBase& config, const uint32_t* path, const uint32_t* descriptor) {
  uint32_t flags = kNodeRead;
  IVNConfigNode* node = nullptr;
  if (!config.CfgMgr() || config.CfgMgr()->OpenNode(path, &flags, descriptor, &node) != kCfgOk || !node)
    return false;
  bool listed = false;
  uint32_t size = 0;
  // The first read has no buffer and just asks for the size, which the node reports with
  // kCfgMoreData. The 4 extra zero bytes end the text for the string functions below.
  if (node->ReadRaw(2, nullptr, &size) == kCfgMoreData && size > 0) {
    std::vector<char> text(size + 4, '\0');
    if (node->ReadRaw(2, text.data(), &size) == kCfgOk) {
      CharUpperA(text.data());
      listed = strstr(text.data(), "NOTES") != nullptr;
    }
  }
  // Reached on every path after a successful open, so the node is given back even when a read
  // fails.
  node->Release();
  return listed;
}

bool NotesSwitchedOff(const std::string& install) {
  CVnConfigBase config(install.c_str());
  const uint32_t descriptor[4] = {kSuiteApplication, kSuiteApplication, kSuiteApplication,
                                  kSettingsApplication};
  // Settings that cannot be opened count as "not switched off", so monitoring goes on.
  if (config.InitializeVnConfig(kSettingsApplication, descriptor, ProductConfigFile("Kov").c_str()) != 0)
    return false;
  // The paths differ in their third element, 4 or 2, and end with 0; a match in either node is
  // enough.
  const uint32_t first[] = {kSuiteApplication, 2, 4, 0}, second[] = {kSuiteApplication, 2, 2, 0};
  return NodeListsNotes(config, first, descriptor) || NodeListsNotes(config, second, descriptor);
}

// Makes the folder, or empties it of everything but the daily logs.
bool PrepareTempFolder(const std::string& folder) {
  DWORD attributes = GetFileAttributesA(folder.c_str());
  // If a plain file has the folder's name, creating the folder fails and Init fails with it.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return CreateDirectoryA(folder.c_str(), nullptr) != FALSE;
  WIN32_FIND_DATAA found;
  ScopedFind find(FindFirstFileA((folder + "*").c_str(), &found));
  if (!find) return true;
  do {
    // Subfolders are kept, and a file that cannot be deleted does not stop Init; LocalNames::Free
    // later passes over names still on the disk.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !IsDailyLogName(found.cFileName))
      DeleteFileA((folder + found.cFileName).c_str());
  } while (FindNextFileA(find.Get(), &found));
  return true;
}

}  // namespace

int InitScanner() {
  ModuleState& state = State();
  KOV_TRACE(1, "开始初始化 Init()");
  // Cleared first and set again just before the successful end, so each early return leaves the
  // scanner uninitialised, even after an earlier successful Init.
  state.initialised = false;
  char install[MAX_PATH] = "";
  GetInstallPath("Kov", install, sizeof(install));
  state.install_folder = install;
  // The install folder must be stored before this call. The result 0 stands both for monitoring
  // switched off and for a temporary folder that could not be prepared.
  if (NotesSwitchedOff(state.install_folder)) {
    KOV_TRACE(0, "不启动notes监控");
    return 0;
  }
  char temp[MAX_PATH] = "";
  GetTempPathA(sizeof(temp), temp);
  state.temp_folder = temp;
  state.temp_folder +=
      state.temp_folder.empty() || state.temp_folder.back() != '\\' ? "\\VnNotes\\" : "VnNotes\\";
  state.notice_file = HostFolder() + "nVninfo.ino";
  if (!PrepareTempFolder(state.temp_folder)) return 0;

  CVnCfgManager reader;
  const uint32_t limit_path[] = {kSuiteApplication, 2, 3, 0};
  // Unreadable settings do not fail Init: the limit becomes 0, and the virus dialog gets true just
  // for a limit of 1.
  state.prompt_limit = reader.Initialize("Kov", 0, install) ? reader.GetItemInt(limit_path, 97, 0) : 0;
  reader.Uninitialize();

  state.initialised = true;
  KOV_TRACE(1, "Init()成功!");
  return 1;
}

// "CN=User One/O=Org" gives "User One": the text after the first "=" up to the next "/". A name
// with neither sign comes back unchanged.
std::string CommonName(const std::string& canonical) {
  size_t equal = canonical.find('=');
  std::string name = equal == std::string::npos ? canonical : canonical.substr(equal + 1);
  return name.substr(0, name.find('/'));
}

}  // namespace kov::notesift
