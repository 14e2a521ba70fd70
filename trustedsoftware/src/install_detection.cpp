#include "install_detection.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "install_path_macros.h"
#include "kov/system_proc.h"

namespace kov::trust {
namespace {

void ReplaceAll(std::string* text, char from, char to) {
  for (char& c : *text)
    if (c == from) c = to;
}

std::string LongForm(const std::string& path) {
  // Only a short (8.3) component has something to lengthen, and every one of
  // those has a "~"; the call costs a lookup of each folder on the way.
  if (path.find('~') == std::string::npos) return path;
  char buffer[MAX_PATH] = {};
  DWORD n = GetLongPathNameA(path.c_str(), buffer, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(buffer) : path;
}

std::string VersionString(const std::vector<char>& data, unsigned language, unsigned code_page,
                          const char* name) {
  char query[64];
  std::snprintf(query, sizeof(query), "\\StringFileInfo\\%04X%04X\\%s", language, code_page, name);
  char* text = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(data.data(), query, reinterpret_cast<void**>(&text), &length) || !text || length == 0)
    return std::string();
  return std::string(text, strnlen(text, length < MAX_PATH ? length : MAX_PATH - 1));
}

// The registry views to search, in order: on 64-bit Windows the 64-bit one
// first (a 32-bit process otherwise sees only its own), then the 32-bit one;
// elsewhere (Windows XP and other 32-bit systems) the one view there is.
std::vector<REGSAM> RegistryViews() {
#if defined(_WIN64)
  return {KEY_WOW64_64KEY, KEY_WOW64_32KEY};
#else
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, BOOL*);
  static const auto is_wow64 = FindSystemProcAs<IsWow64ProcessFn>("kernel32.dll", "IsWow64Process");
  BOOL wow64 = FALSE;
  if (is_wow64 && is_wow64(GetCurrentProcess(), &wow64) && wow64) return {KEY_WOW64_64KEY, KEY_WOW64_32KEY};
  return {0};
#endif
}

// The text of `value` under `root`\`subkey` in the first view that has it.
bool ReadRegistryText(HKEY root, const std::string& subkey, const std::string& value, char* buffer,
                      DWORD capacity) {
  for (REGSAM view : RegistryViews()) {
    ScopedKey key;
    if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ | view, key.Receive()) != ERROR_SUCCESS) continue;
    DWORD size = capacity;
    std::memset(buffer, 0, capacity);
    if (RegQueryValueExA(key.Get(), value.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer),
                         &size) == ERROR_SUCCESS)
      return true;
  }
  return false;
}

// "C:\..." or "\\server\...": a path that names its own drive or share.
bool IsFullPath(const std::string& path) {
  const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  return drive || path.rfind("\\\\", 0) == 0;
}

}  // namespace

std::string UserFolderKey(const SoftItem& soft) { return std::to_string(soft.SoftId + soft.KindId * 1000); }

std::string RegistryInstallLocation(const SoftItem& soft, const char* suffix) {
  char buffer[MAX_PATH + 1] = {};
  if (!soft.RootKey || !ReadRegistryText(soft.RootKey, soft.SubKey, soft.ValueName, buffer, MAX_PATH))
    return std::string();
  std::string text;
  for (const char* c = buffer; *c; ++c)
    if (*c != '"') text += *c;
  // A second drive letter (an argument of a command line) ends the path.
  size_t colon = text.size() > 2 ? text.find(':', 2) : std::string::npos;
  if (colon != std::string::npos) text.resize(colon - 2);
  text = LongForm(text);
  if (soft.IsPath == 0) {
    size_t slash = text.rfind('\\');
    if (slash != std::string::npos) text.resize(slash);
  }
  if (text.empty()) return text;
  char last = text.back();
  if (last != '\\' && last != '/') text += '\\';
  return text + (suffix ? suffix : "");
}

UserFolders ReadUserFolders(const std::string& user_ini) {
  UserFolders folders;
  std::vector<char> section(32768);
  DWORD length = GetPrivateProfileSectionA("SOFTID", section.data(), static_cast<DWORD>(section.size()),
                                           user_ini.c_str());
  for (const char* line = section.data(); length > 0 && *line; line += std::strlen(line) + 1) {
    const char* equals = std::strchr(line, '=');
    if (!equals) continue;
    std::string key(line, static_cast<size_t>(equals - line));
    std::string value = std::string(equals + 1).substr(0, MAX_PATH - 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    // As GetPrivateProfileString gives it: without surrounding blanks or quotes.
    value.erase(0, value.find_first_not_of(' '));
    while (!value.empty() && value.back() == ' ') value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // The first line of a key counts, as GetPrivateProfileString reads it.
    if (!value.empty()) folders.emplace(key, value);
  }
  return folders;
}

int DetectInstallFolder(SoftItem* soft, const std::string& user_ini) {
  char chosen[MAX_PATH] = {};
  GetPrivateProfileStringA("SOFTID", UserFolderKey(*soft).c_str(), "", chosen, MAX_PATH, user_ini.c_str());
  UserFolders folders;
  if (chosen[0]) folders[UserFolderKey(*soft)] = chosen;
  return DetectInstallFolder(soft, folders);
}

int DetectInstallFolder(SoftItem* soft, const UserFolders& user_folders) {
  auto chosen = user_folders.find(UserFolderKey(*soft));
  std::string candidate = chosen != user_folders.end() ? chosen->second : RegistryInstallLocation(*soft, "");
  soft->Installed = 0;
  if (candidate.empty()) return 0;
  char folder[MAX_PATH] = {};
  ExpandInstallMacros(candidate.c_str(), folder, MAX_PATH);
  DWORD attributes = GetFileAttributesA(folder);
  if (folder[0] && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    soft->Installed = 1;
    soft->InstallDir = folder;
  }
  return soft->Installed;
}

void DetectProgram(ExeItem* program, const std::string& install_dir) {
  if (program->ExpendPath.empty()) {
    program->FullPath = install_dir + program->ExeFileName;
  } else {
    char expanded[MAX_PATH] = {};
    DWORD n = ExpandEnvironmentStringsA(program->ExpendPath.c_str(), expanded, MAX_PATH);
    std::string s = n > 0 && n <= MAX_PATH ? LongForm(expanded) : std::string();
    ReplaceAll(&s, '/', '\\');
    if (s.find(':') != std::string::npos) {
      program->FullPath = s + "\\" + program->ExeFileName;
    } else {
      int ups = 0;
      for (size_t at; (at = s.find("..\\")) != std::string::npos; ++ups) s.erase(at, 3);
      if (ups == 0) {
        program->FullPath = install_dir + program->ExpendPath + "\\" + program->ExeFileName;
      } else {
        // The first cut drops the trailing backslash, each further one a folder.
        std::string base = install_dir;
        for (int i = 0; i <= ups; ++i) {
          size_t slash = base.rfind('\\');
          if (slash != std::string::npos) base.resize(slash);
        }
        base += "\\";
        if (!s.empty()) base += s + "\\";
        program->FullPath = base + program->ExeFileName;
      }
    }
  }
  program->Entry.ProcessName = program->FullPath;

  // A program detected again (a folder chosen by hand) keeps nothing of the
  // file it was found as before.
  program->Version.clear();
  program->Description.clear();
  program->LargeIcon.Reset();
  program->SmallIcon.Reset();
  program->DetailsRead = 0;
  program->Exists = 0;
  // Without a folder (software not found) a bare name would be looked for in
  // whatever the current folder is; such a program is not there.
  if (!IsFullPath(program->FullPath)) return;
  WIN32_FIND_DATAA found;
  ScopedFind find(FindFirstFileA(program->FullPath.c_str(), &found));
  program->Exists = find ? 1 : 0;
}

void ReadProgramDetails(ExeItem* program) {
  if (program->DetailsRead || !program->Exists) return;
  program->DetailsRead = 1;
  std::string version, description;
  if (ReadVersionTexts(program->FullPath, &version, &description)) {
    program->Version = version;
    program->Description = description;
  }
  if (reinterpret_cast<UINT_PTR>(ExtractIconA(GetModuleHandleA(nullptr), program->FullPath.c_str(), -1)) >
      0) {
    HICON large = nullptr, small = nullptr;
    ExtractIconExA(program->FullPath.c_str(), 0, &large, &small, 1);
    program->LargeIcon.Reset(large);
    program->SmallIcon.Reset(small);
  }
}

bool ReadVersionTexts(const std::string& path, std::string* version, std::string* description) {
  version->clear();
  description->clear();
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  if (size == 0) return false;
  std::vector<char> data(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return false;
  WORD* translation = nullptr;
  UINT length = 0;
  if (VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                     &length) &&
      translation && length >= 2 * sizeof(WORD)) {
    *version = VersionString(data, translation[0], translation[1], "ProductVersion");
    if (version->empty()) *version = VersionString(data, translation[0], translation[1], "FileVersion");
    *description = VersionString(data, translation[0], translation[1], "FileDescription");
    return true;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  if (VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) && fixed) {
    char text[64];
    std::snprintf(text, sizeof(text), "%d.%d.%d.%d\n", HIWORD(fixed->dwFileVersionMS),
                  LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                  LOWORD(fixed->dwFileVersionLS));
    *version = text;
  }
  return true;
}

}  // namespace kov::trust
