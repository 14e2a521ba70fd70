/*
 * Picks the skin file for a host program. SettingsFile decides which ini file applies and with it
 * the name of the main skin file. FindSkinFileFor reads the current skin number there and tries
 * four paths in order; FindSkinFile does this for the running program and copies the path into a
 * caller's buffer.
 */
#include "kov/ui/skin_lookup.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "kov/paths.h"
#include "kov/ui/host_program.h"

namespace kov::ui {
namespace {

std::string Lower(std::string text) {
  // The parameter is unsigned char because tolower is undefined for negative values, which plain
  // char gives for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool IsNtPlatform() {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // A failed version query counts as NT.
  return !::GetVersionExA(&info) || info.dwPlatformId == VER_PLATFORM_WIN32_NT;
#pragma GCC diagnostic pop
}

// The settings file that holds [Skin] "Current"; `suite_mode` tells which
// main skin file the mode uses.
std::string SettingsFile(const std::string& host_folder, bool* suite_mode) {
  char ini[MAX_PATH] = {};
  ::GetPrivateProfileStringA("SETTING", "INI", "Kov.INI", ini, sizeof(ini),
                             (host_folder + "NetConfig.ini").c_str());
  *suite_mode = Lower(ini) == "kov.ini";
  if (*suite_mode) {
    char data[MAX_PATH] = {};
    GetDataPath(sizeof(data), "Kov", data);
    return std::string(data) + "kov.ini";
  }
  char folder[MAX_PATH] = {};
  const int use_registry = IsNtPlatform() ? 0 : 1;
  if (GetProductFolder(use_registry, 0, folder, "Wgd", sizeof(folder)) == 0) {
    GetProductFolder(use_registry, 1, folder, "Wgd", sizeof(folder));
  }
  std::string path = folder;
  // The separator is added again below, so a folder with or without a trailing backslash gives the
  // same path.
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return path + "\\wgd.ini";
}

}  // namespace

int FindSkinFileFor(const std::string& host_path, const char* xml_name, std::string* out) {
  out->clear();
  const std::string host_folder = FolderOf(host_path);
  bool suite_mode = true;
  const std::string settings = SettingsFile(host_folder, &suite_mode);
  const int current = static_cast<int>(::GetPrivateProfileIntA("Skin", "Current", 1, settings.c_str()));
  // Number 0 returns kSkinCurrent with an empty path, so callers must test the path and not only
  // the result.
  if (current == 0) return kSkinCurrent;

  std::string file_name;
  if (xml_name && *xml_name) {
    file_name = std::string(xml_name) + ".xml";
  } else {
    // Without a given name the program's own is used: "C:\App\Main.EXE" becomes "main.exe" and
    // then "main.xml".
    file_name = Lower(FileNameOf(host_path));
    if (file_name.size() >= 4 && file_name.compare(file_name.size() - 4, 4, ".exe") == 0) {
      file_name.replace(file_name.size() - 4, 4, ".xml");
    }
  }
  const std::string main_file = suite_mode ? "kov.xml" : "wgdmain.xml";
  const std::string current_folder = host_folder + "skin\\skin" + std::to_string(current) + "\\";
  const std::string first_folder = host_folder + "skin\\skin1\\";
  // With skin 3 and "main.xml", the skin3 folder is searched for main.xml and then the main skin
  // file, and skin1 is searched the same way. The order matters because the first existing file
  // wins.
  const struct {
    std::string path;
    int result;
  } candidates[] = {
      {current_folder + file_name, kSkinCurrent},
      {current_folder + main_file, kSkinCurrent},
      {first_folder + file_name, kSkinFirstFallback},
      {first_folder + main_file, kSkinFirstFallback},
  };
  for (const auto& candidate : candidates) {
    if (FileExists(candidate.path)) {
      *out = candidate.path;
      return candidate.result;
    }
  }
  return kSkinNone;
}

int FindSkinFile(char* out, int size, const char* xml_name) {
  if (!out || size <= 0) return kSkinNone;
  std::string path;
  int result = FindSkinFileFor(HostProgramPath(), xml_name, &path);
  // The terminator needs a place too: a buffer of 10 takes at most 9 characters. A longer path is
  // refused, not cut.
  if (path.size() >= static_cast<size_t>(size)) {
    out[0] = '\0';
    return kSkinNone;
  }
  std::memcpy(out, path.c_str(), path.size() + 1);
  return result;
}

}  // namespace kov::ui
