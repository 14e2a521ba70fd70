/*
 * Turns a path that begins with a macro such as "%SYSDIR%" into a real path. ExpandInstallMacros
 * hands the text to Expand, which walks kMacros, calls the matching entry's function and adds the
 * rest of the input as the entry's After value says; doubled backslashes are then reduced and the
 * result is copied out. The folder functions read the registry or ask Windows, and an empty string
 * is their shared sign for an unknown folder. Nothing is cached between calls, so each expansion
 * looks its folder up afresh.
 */
#include "install_path_macros.h"

#include <windows.h>
#include <shlobj.h>

#include <cstring>

#include "kov/paths.h"
#include "kov/win_handles.h"

namespace kov::trust {
namespace {

constexpr char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr char kCurrentVersion[] = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr char kNtCurrentVersion[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr char kProductRegistry[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrel\\Kov";

// The top bit of GetVersion is clear on the NT family and set on Windows 95, 98 and Me, which keep
// their shell folders elsewhere.
bool IsNtPlatform() { return GetVersion() < 0x80000000u; }

// Reads a text value (at most 260 bytes). False when the key or value is
// missing; `opened` (when given) tells whether the key could be opened.
bool ReadRegText(HKEY root, const char* key, const char* value, std::string* out, bool* opened = nullptr) {
  // Cleared before anything can fail, so a caller may ignore the result and just test the text for
  // being empty.
  out->clear();
  ScopedKey handle;
  bool ok = RegOpenKeyExA(root, key, 0, KEY_READ, handle.Receive()) == ERROR_SUCCESS;
  if (opened) *opened = ok;
  if (!ok) return false;
  char buffer[MAX_PATH + 1] = {};
  // One byte less than the buffer holds, which leaves room for the terminator; a longer value
  // makes the query fail instead of being cut.
  DWORD size = MAX_PATH;
  if (RegQueryValueExA(handle.Get(), value, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) !=
      ERROR_SUCCESS)
    return false;
  // Registry text may be stored without a terminator. After the query, size is the number of bytes
  // read, so 5 bytes put the zero at buffer[5].
  buffer[size < MAX_PATH ? size : MAX_PATH] = '\0';
  *out = buffer;
  return true;
}

std::string WindowsFolder() {
  char buffer[MAX_PATH] = {};
  UINT n = GetWindowsDirectoryA(buffer, MAX_PATH);
  // With too small a buffer the call returns the size it needs, so MAX_PATH or more counts as a
  // failure just as 0 does.
  return n > 0 && n < MAX_PATH ? std::string(buffer) : std::string();
}

std::string SystemRoot() {
  std::string root;
  ReadRegText(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "SystemRoot", &root);
  return root;
}

std::string ProgramsFolder() {
  std::string folder;
  if (IsNtPlatform()) {
    ReadRegText(HKEY_LOCAL_MACHINE, kShellFolders, "Common Programs", &folder);
  } else {
    ReadRegText(HKEY_CURRENT_USER, kShellFolders, "Programs", &folder);
    if (folder.empty()) folder = WindowsFolder() + "\\Start Menu\\Programs";
  }
  return folder;
}

std::string DesktopFolder() {
  std::string folder;
  bool opened = false;
  if (IsNtPlatform()) {
    ReadRegText(HKEY_LOCAL_MACHINE, kShellFolders, "Common Desktop", &folder, &opened);
    // On NT the fallback depends on the key, not on the value: when the key opens but has no
    // "Common Desktop", the folder stays empty and the macro expands to nothing. The other branch
    // falls back on any failed read.
    if (!opened) folder = WindowsFolder() + "\\Profiles\\All Users\\Desktop";
  } else if (!ReadRegText(HKEY_LOCAL_MACHINE, kShellFolders, "Desktop", &folder)) {
    folder = WindowsFolder() + "\\Desktop";
  }
  return folder;
}

std::string QuickLaunchFolder() {
  std::string folder;
  bool read = ReadRegText(HKEY_CURRENT_USER, kShellFolders, "AppData", &folder);
  if (folder.empty() && !read) folder = WindowsFolder() + "\\Application Data";
  return folder + "\\Microsoft\\Internet Explorer\\Quick Launch";
}

std::string SystemFolder() {
  std::string root = SystemRoot();
  // The registry's root wins; Windows is asked for its system folder only when that value is
  // missing or empty.
  if (!root.empty()) return root + "\\system32";
  char buffer[MAX_PATH] = {};
  UINT n = GetSystemDirectoryA(buffer, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(buffer) : std::string();
}

std::string WindowsFolderFromRegistry() {
  std::string root = SystemRoot();
  return root.empty() ? WindowsFolder() : root;
}

bool FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The Notes 4.0 value `value`, accepted only where a Domino server program lies.
std::string Notes4ServerValue(const char* value) {
  std::string path, text;
  const char* key = "SOFTWARE\\Lotus\\Notes\\4.0";
  // The program name is joined without a separator, so the "Path" value has to bring its own
  // trailing backslash to pass.
  if (!ReadRegText(HKEY_LOCAL_MACHINE, key, "Path", &path) || !FileExists(path + "nserver.exe")) return "";
  ReadRegText(HKEY_LOCAL_MACHINE, key, value, &text);
  return text;
}

std::string DominoFolder(const char* value) {
  std::string folder;
  ReadRegText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Lotus\\Domino", value, &folder);
  return folder.empty() ? Notes4ServerValue(value) : folder;
}

std::string CurrentVersionText(const char* value) {
  std::string folder;
  ReadRegText(HKEY_LOCAL_MACHINE, kCurrentVersion, value, &folder);
  return folder;
}

// "%DATADIR%<product>\<rest>": the product's all-users data folder.
std::string DataDirExpansion(const std::string& after) {
  // "Kov\Bases\x" gives the product "Kov" and the rest "Bases\x"; without a backslash the whole
  // text is the product and the rest is empty.
  size_t cut = after.find('\\');
  std::string product = after.substr(0, cut);
  std::string rest = cut == std::string::npos ? std::string() : after.substr(cut + 1);
  std::string folder;
  if (IsNtPlatform()) {
    char buffer[MAX_PATH] = {};
    if (GetProductFolder(0, 1, buffer, product.c_str(), MAX_PATH) > 0) folder = buffer;
  }
  // Elsewhere the context's install folder, which stays empty in this library.
  if (!rest.empty()) folder += "\\" + rest;
  return folder;
}

// How the text behind the macro is used: kJoined puts a backslash between folder and text,
// kIgnored drops the text, and kAppended adds it directly, so "%REGISTER%\Sub" keeps just the
// backslash it was written with.
enum class After { kJoined, kIgnored, kAppended };

// Holds a function instead of a ready text, so the registry reads and the drive probe of FirstPart
// run only for the macro that matched.
struct Macro {
  const char* name;
  std::string (*folder)();
  After after;
};

std::string NoFolder() { return std::string(); }
std::string LinksFolder() { return ProgramsFolder() + "\\"; }  // links suffix: empty
std::string RegisterText() { return kProductRegistry; }
std::string NotesFolder() {
  std::string folder;
  ReadRegText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Lotus\\Notes", "Path", &folder);
  return folder;
}
std::string DominoPath() { return DominoFolder("Path"); }
std::string DominoData() { return DominoFolder("DataPath"); }
std::string ProgramFiles() { return CurrentVersionText("ProgramFilesDir"); }
std::string CommonFiles() { return CurrentVersionText("CommonFilesDir"); }
std::string FirstPart() { return FirstWritableRoot(FixedDriveRoots()); }

// The closing percent sign is part of each name, so no name is the beginning of another; keep it
// in new entries, as Expand takes the first match.
const Macro kMacros[] = {
    {"%INSTALL%", NoFolder, After::kJoined},  // the context's install folder: empty here
    {"%LINKS%", LinksFolder, After::kIgnored},
    {"%DESKTOP%", DesktopFolder, After::kIgnored},
    {"%QUICKLAUNCH%", QuickLaunchFolder, After::kIgnored},
    {"%REGISTER%", RegisterText, After::kAppended},
    {"%SYSDIR%", SystemFolder, After::kJoined},
    {"%WINDIR%", WindowsFolderFromRegistry, After::kJoined},
    {"%NOTESDIR%", NotesFolder, After::kJoined},
    {"%DOMINODIR%", DominoPath, After::kJoined},
    {"%DOMINODATA%", DominoData, After::kJoined},
    {"%PROGRAMDIR%", ProgramFiles, After::kJoined},
    {"%COMMONDIR%", CommonFiles, After::kJoined},
    {"%FIRSTPART%", FirstPart, After::kJoined},
};

std::string Expand(const std::string& input) {
  for (const Macro& macro : kMacros) {
    size_t length = std::strlen(macro.name);
    if (_strnicmp(input.c_str(), macro.name, length) != 0) continue;
    std::string folder = macro.folder();
    // Without this an unknown folder would leave a path such as "\App", which points into the root
    // of the current drive.
    if (folder.empty()) return std::string();
    std::string after = input.substr(length);
    switch (macro.after) {
      case After::kJoined:
        // May double the backslash: "%FIRSTPART%Apps\x" with the root "D:\" becomes "D:\\Apps\x",
        // which ExpandInstallMacros reduces to "D:\Apps\x".
        return folder + "\\" + after;
      case After::kIgnored:
        return folder;
      case After::kAppended:
        return folder + after;
    }
  }
  // Kept out of the table because its folder depends on the product name that follows the macro,
  // which the table's functions are not given.
  if (_strnicmp(input.c_str(), "%DATADIR%", 9) == 0) return DataDirExpansion(input.substr(9));
  return input;
}

}  // namespace

int ExpandInstallMacros(const char* input, char* out, int size) {
  if (!input || !out || size <= 0) return 0;
  std::string text = Expand(input);
  // Work in twice the path size, as the text may grow before it is reduced.
  if (text.size() >= 2 * MAX_PATH) text.resize(2 * MAX_PATH - 1);
  // Searching from position 1 spares the pair that opens "\\server\share". One character goes per
  // round and the search restarts, so longer runs shrink to a single backslash too.
  for (size_t at; (at = text.find("\\\\", 1)) != std::string::npos;) text.erase(at, 1);
  if (text.empty()) return 0;
  // The terminator needs a place as well: a size of 260 takes at most 259 characters.
  if (text.size() >= static_cast<size_t>(size)) return 0;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return static_cast<int>(text.size());
}

std::string FirstWritableRoot(const std::vector<std::string>& roots) {
  for (const std::string& root : roots) {
    // GetTempFileNameA accepts a folder of at most MAX_PATH - 14 characters, so longer roots are
    // skipped. A root where the file can't be created is passed over in the same way.
    char probe[MAX_PATH] = {};
    // A name of our own in the root (the system makes it unique and creates
    // the file), so no file of someone else's is written over or deleted.
    if (root.size() + 14 >= MAX_PATH || !GetTempFileNameA(root.c_str(), "kvt", 0, probe)) continue;
    WritePrivateProfileStringA("App", "Key", "1", probe);
    // The default of 0 stands for a failed read, so only the stored 1 proves that the root took
    // the write.
    UINT value = GetPrivateProfileIntA("App", "Key", 0, probe);
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, probe);  // flush the profile cache
    // Deleted before the value is tested, so a root that fails the test is cleaned up too.
    DeleteFileA(probe);
    if (value != 0) return root;
  }
  return std::string();
}

std::vector<std::string> FixedDriveRoots() {
  std::vector<std::string> roots;
  char buffer[MAX_PATH + 1] = {};
  DWORD length = GetLogicalDriveStringsA(MAX_PATH, buffer);
  // A length above the buffer size is the space needed, not a filled buffer, so no list can be
  // read from it.
  if (length == 0 || length > MAX_PATH) return roots;
  // The names lie one after another, each with its own terminator, and an empty name ends the
  // list; from "C:\" the step is 4 bytes.
  for (const char* root = buffer; *root; root += std::strlen(root) + 1)
    if (GetDriveTypeA(root) == DRIVE_FIXED) roots.emplace_back(root);
  return roots;
}

}  // namespace kov::trust
