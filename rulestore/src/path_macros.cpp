// The path macro table of this process.

#include "path_macros.h"

#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <mutex>

#include "kov/paths.h"
#include "kov/win_handles.h"

namespace kov {
namespace {

using ShGetSpecialFolderPathProc = BOOL(WINAPI*)(HWND, LPSTR, int, BOOL);

// Cuts `folder` at its last backslash, if it has one.
void CutLastPart(std::string* folder) {
  // "C:\A\B" becomes "C:\A"; a text without a backslash stays whole.
  const std::size_t slash = folder->rfind('\\');
  if (slash != std::string::npos) folder->resize(slash);
}

std::unique_ptr<PathMacroTable> g_table;  // freed when the library unloads
// Held while g_table is built or replaced, so threads that arrive together on first use get one
// table.
std::mutex g_table_lock;

}  // namespace

PathMacroTable PathMacroTable::FromSystem() {
  PathMacroTable table;
  char folder[MAX_PATH];
  const struct {
    const char* macro;
    const char* product;
  } installs[] = {{"%KOV%", "Kov"}, {"%WGD%", "Wgd"}, {"%KOVEX%", "KovEx"}, {"%PIMO%", "PimoToolBar"}};
  for (const auto& install : installs) {
    // The buffer is shared by all the lookups, so it is emptied each time to keep an earlier
    // folder from passing for this one's.
    folder[0] = '\0';
    if (GetInstallPath(install.product, folder, sizeof(folder))) table.AddEntry(install.macro, folder);
  }
  const struct {
    const char* macro;
    const char* product;
  } datas[] = {{"%KOVDATA%", "Kov"}, {"%WGDDATA%", "Wgd"}};
  for (const auto& data : datas) {
    folder[0] = '\0';
    // Here the size comes first and success is a positive result, unlike GetInstallPath above,
    // where any nonzero result counts.
    if (GetDataPath(sizeof(folder), data.product, folder) > 0) table.AddEntry(data.macro, folder);
  }

  ScopedLibrary shell(LoadLibraryA("shell32.dll"));
  // The early returns keep the product entries already added; only the shell macros are then
  // absent.
  if (!shell) return table;
  const auto get_folder = reinterpret_cast<ShGetSpecialFolderPathProc>(
      reinterpret_cast<void*>(GetProcAddress(shell.Get(), "SHGetSpecialFolderPathA")));
  if (!get_folder) return table;
  const struct {
    const char* macro;
    int csidl;
  } shells[] = {{"%WINDOWS%", CSIDL_WINDOWS},
                {"%PROFILES%", CSIDL_COMMON_APPDATA},
                {"%PROGRAMFILES%", CSIDL_PROGRAM_FILES},
                {"%STARTUP%", CSIDL_COMMON_STARTUP}};
  for (const auto& entry : shells) {
    folder[0] = '\0';
    // FALSE asks the shell not to create a missing folder. An entry whose lookup fails is skipped
    // and the others are still tried.
    if (!get_folder(nullptr, folder, entry.csidl, FALSE)) continue;
    std::string path = folder;
    if (entry.csidl == CSIDL_COMMON_APPDATA) {  // the folder that holds the profiles
      CutLastPart(&path);
      CutLastPart(&path);
    }
    table.AddEntry(entry.macro, path);
  }
  return table;
}

void PathMacroTable::AddEntry(std::string macro, std::string folder) {
  entries_.emplace_back(std::move(macro), std::move(folder));
}

std::string PathMacroTable::Expand(const std::string& text) const {
  for (const auto& entry : entries_) {
    // AddEntry accepts an empty folder; using one would turn "%KOV%\a.dll" into "\a.dll".
    if (entry.second.empty()) continue;
    // The match is case-sensitive, and a text shorter than the macro never matches. The closing
    // percent sign keeps "%KOV%" from matching "%KOVEX%". With the folder "C:\Kov", "%KOV%\a.dll"
    // gives "C:\Kov\a.dll", which is not expanded again.
    if (text.compare(0, entry.first.size(), entry.first) == 0) {
      return entry.second + text.substr(entry.first.size());
    }
  }
  return text;
}

const PathMacroTable& PathMacros() {
  std::lock_guard<std::mutex> lock(g_table_lock);
  if (!g_table) g_table.reset(new PathMacroTable(PathMacroTable::FromSystem()));
  // The reference outlives the lock and is good only until ReloadPathMacros replaces the table.
  return *g_table;
}

void ReloadPathMacros() {
  std::lock_guard<std::mutex> lock(g_table_lock);
  // The new table is complete before reset drops the old one, so an exception while building
  // leaves the old one in place.
  g_table.reset(new PathMacroTable(PathMacroTable::FromSystem()));
}

std::string ExpandPathMacro(const char* ansi) {
  if (!ansi) return std::string();
  return PathMacros().Expand(ansi);
}

}  // namespace kov
