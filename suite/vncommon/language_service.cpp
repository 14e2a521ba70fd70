/*
 * Loads one language file into a map of numbered texts and answers lookups from it. Start,
 * SetLanguageFolder and Refresh all load through LoadChosen, which picks the language, finds its
 * folder, reads the file and parses it. The mutex is held for the whole load, so a lookup sees the
 * old texts or the new ones, never a mixture. A failed load leaves the service empty rather than
 * keeping the former language. Lookups copy into the caller's buffer and return the length, or 0
 * when there is nothing to give.
 */
#include "language_service.h"

#include "kov/exception_barrier.h"

#include <windows.h>

#include <cstring>

#include "kov/paths.h"
#include "kov/ui/dialog_translation.h"

// Supplied by the linker; its address is the base of this module, which serves as its HMODULE.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace vncommon {
namespace {

// Block in the upper 32 bits, id in the lower: block 2, id 5 becomes 0x0000000200000005, so no two
// pairs share a key.
uint64_t Key(unsigned block, unsigned id) { return (static_cast<uint64_t>(block) << 32) | id; }

// Converts in two calls, the first only to learn the length. The source length is passed
// explicitly, so no terminator is counted or written.
std::wstring FromUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0)
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

// Stripping "\r" lets files with CRLF line ends parse like those with LF alone.
std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Accepts plain decimal digits only. Ten digits at most keep the 64-bit sum from overflowing;
// 4294967295 passes and 4294967296 is refused. `value` is left alone on failure.
bool ParseNumber(const std::string& text, unsigned* value) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  if (number > 0xFFFFFFFFu) return false;
  *value = static_cast<unsigned>(number);
  return true;
}

// A backslash before any other character, or at the end, stays as it is. An escaped backslash is
// consumed as a pair, so `\\n` in the file gives a backslash and the letter n, not a line feed.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (text[i] == '\\' && (next == 'n' || next == 'r' || next == 't' || next == '\\')) {
      out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : '\\';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Copies the whole text or nothing: "abcde" needs a size of 6 for its terminator. A return of 0
// can mean an empty text as well as one that didn't fit.
int CopyOut(const std::string& text, char* out, int size) {
  if (!out || size <= 0) return 0;
  if (text.size() >= static_cast<size_t>(size)) {
    out[0] = '\0';
    return 0;
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  return static_cast<int>(text.size());
}

bool ReadWhole(const std::string& path, std::string* text) {
  HANDLE file =
      ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size = {};
  // Files of 16 MiB or more are refused, which also keeps the size within the DWORD that ReadFile
  // takes.
  bool ok = ::GetFileSizeEx(file, &size) && size.QuadPart < (16 << 20);
  if (ok) {
    text->assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    ok = size.QuadPart == 0 ||
         (::ReadFile(file, &(*text)[0], static_cast<DWORD>(size.QuadPart), &read, nullptr) &&
          read == size.QuadPart);
  }
  ::CloseHandle(file);
  return ok;
}

}  // namespace

bool LanguageService::Parse(const std::string& utf8) {
  Lock lock(mutex_);
  return ParseLocked(utf8);
}

// Expects the lock to be held already: std::mutex isn't recursive, and LoadChosen gets here from
// methods that have locked it.
bool LanguageService::ParseLocked(const std::string& utf8) {
  Clear();
  std::string section;
  bool in_block = false;
  unsigned block = 0;
  size_t start = 0;
  // Skips a UTF-8 byte order mark, which would otherwise hide the "[" of a first section line.
  if (utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
  while (start < utf8.size()) {
    size_t end = utf8.find('\n', start);
    if (end == std::string::npos) end = utf8.size();
    const std::string line = Trim(utf8.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      // A section whose name isn't a number ends the current block, so its lines can't land among
      // that block's texts.
      in_block = ParseNumber(section, &block);
      continue;
    }
    // Splits at the first "=", so a text may contain more of them.
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, equals));
    // Trimmed before unescaping, so that a line feed or tab written as an escape at either end of
    // a text survives.
    const std::string value = Unescape(Trim(line.substr(equals + 1)));
    unsigned id = 0;
    if (in_block && ParseNumber(key, &id)) {
      // When an id occurs twice in a block, the later line wins.
      texts_[Key(block, id)] = FromUtf8(value);
    } else if (_stricmp(section.c_str(), "Info") == 0) {
      if (key == "Name") name_ = value;
      if (key == "Code") code_ = value;
      if (key == "Id") language_id_ = std::atoi(value.c_str());
      if (key == "CodePage") default_code_page_ = static_cast<unsigned>(std::atoi(value.c_str()));
    }
  }
  // Name is the one required entry. Without it everything read so far is dropped, so a false
  // result never leaves texts behind.
  if (name_.empty()) {
    Clear();
    return false;
  }
  return true;
}

// Resets only what comes from a language file. The folder, the chosen language, the selected block
// and the code page outlast a reload.
void LanguageService::Clear() {
  texts_.clear();
  name_.clear();
  code_.clear();
  language_id_ = -1;
  default_code_page_ = 0;
}

std::string LanguageService::ChosenLanguage() {
  char data[MAX_PATH] = {};
  kov::GetDataPath(sizeof(data), "Kov", data);
  char chosen[64] = {};
  ::GetPrivateProfileStringA("Language", "Current", "Chinese", chosen, sizeof(chosen),
                             (std::string(data) + "Language.ini").c_str());
  // A bare file name only: the choice must not lead out of the folder.
  if (chosen[0] == '\0' || std::strpbrk(chosen, "\\/:") || std::strstr(chosen, "..")) return "Chinese";
  return chosen;
}

// A folder set by the caller comes first, then the install path, then the place of this module:
// C:\App\x.dll gives C:\App\LANGUAGE\. The result ends in a separator because LoadChosen appends
// the file name directly.
std::string LanguageService::Folder() const {
  if (!folder_.empty()) return folder_;
  char install[MAX_PATH] = {};
  if (kov::GetInstallPath("Kov", install, sizeof(install))) return std::string(install) + "\\LANGUAGE\\";
  char own[MAX_PATH] = {};
  DWORD length = ::GetModuleFileNameA(reinterpret_cast<HMODULE>(&__ImageBase), own, MAX_PATH);
  std::string path(own, length < MAX_PATH ? length : 0);
  return path.substr(0, path.find_last_of('\\') + 1) + "LANGUAGE\\";
}

bool LanguageService::LoadChosen() {
  // Recorded before the file is read, so Refresh compares with the language last asked for, even
  // if its file couldn't be loaded.
  loaded_ = ChosenLanguage();
  std::string text;
  if (!ReadWhole(Folder() + loaded_ + ".lng", &text)) {
    Clear();
    return false;
  }
  return ParseLocked(text);
}

// Operations that read files or build texts sit behind the exception
// barrier; the lookups below allocate nothing.
int LanguageService::Start(int /*flags*/) {
  Lock lock(mutex_);
  return kov::Guarded("LanguageService::Start", 0, [&] { return LoadChosen() ? 1 : 0; });
}

int LanguageService::SetLanguageFolder(const char* folder) {
  Lock lock(mutex_);
  return kov::Guarded("LanguageService::SetLanguageFolder", 0, [&] {
    // Null or an empty string goes back to the default folder.
    folder_ = folder ? folder : "";
    if (!folder_.empty() && folder_.back() != '\\' && folder_.back() != '/') folder_ += '\\';
    return LoadChosen() ? 1 : 0;
  });
}

int LanguageService::Refresh() {
  Lock lock(mutex_);
  return kov::Guarded("LanguageService::Refresh", 0, [&] {
    // Compares names only, so changes inside the current language's file go unnoticed. The 1 below
    // reports a new choice, not a successful load.
    if (ChosenLanguage() == loaded_) return 0;
    LoadChosen();
    return 1;
  });
}

// `size` counts wide characters, not bytes, and must include room for the terminator. A text that
// doesn't fit is refused whole, leaving `out` empty.
int LanguageService::GetTextW(unsigned block, unsigned id, wchar_t* out, int size) {
  if (!out || size <= 0) return 0;
  out[0] = L'\0';
  Lock lock(mutex_);
  auto found = texts_.find(Key(block, id));
  if (found == texts_.end() || found->second.size() >= static_cast<size_t>(size)) return 0;
  std::memcpy(out, found->second.c_str(), (found->second.size() + 1) * sizeof(wchar_t));
  return static_cast<int>(found->second.size());
}

int LanguageService::GetTextA(unsigned block, unsigned id, char* out, int size) {
  if (!out || size <= 0) return 0;
  out[0] = '\0';
  Lock lock(mutex_);
  auto found = texts_.find(Key(block, id));
  if (found == texts_.end() || found->second.empty()) return 0;
  const std::wstring& wide = found->second;
  // A code page of 0 means none was set, and the system's ANSI code page is used.
  const UINT code_page = code_page_.load() ? code_page_.load() : CP_ACP;
  int length = ::WideCharToMultiByte(code_page, 0, wide.c_str(), static_cast<int>(wide.size()), out, size - 1,
                                     nullptr, nullptr);
  // A failed conversion may have written part of the text, so the buffer is emptied again.
  if (length <= 0) {
    out[0] = '\0';
    return 0;
  }
  out[length] = '\0';
  return length;
}

// The selected block is shared by the whole process, so a SelectBlock on another thread changes
// what this returns. GetTextA with an explicit block avoids that.
int LanguageService::GetString(unsigned id, char* out, int size) { return GetTextA(block_, id, out, size); }

int LanguageService::TranslateDialog(HWND dialog) {
  if (!dialog) return 0;
  // Called without the lock, because the helper receives this service and a lookup through it
  // takes the mutex itself.
  kov::ui::TranslateDialogBlock(dialog, block_, this);
  return 1;
}

// The code page the language file names, or 0 if it names none. It is separate from the one set by
// SetCodePage and isn't applied by itself.
unsigned LanguageService::DefaultCodePage() {
  Lock lock(mutex_);
  return default_code_page_;
}

// Stays -1 until a loaded file gives an Id.
int LanguageService::LanguageId() {
  Lock lock(mutex_);
  return language_id_;
}

int LanguageService::GetLanguageCode(char* out, int size) {
  Lock lock(mutex_);
  return CopyOut(code_, out, size);
}

int LanguageService::GetHelpFolder(char* out, int size) {
  Lock lock(mutex_);
  // Folder builds strings and may throw, hence the barrier that the plain copies around it go
  // without.
  return kov::Guarded("LanguageService::GetHelpFolder", 0, [&] { return CopyOut(Folder(), out, size); });
}

// The name is given in UTF-8 as the file holds it, not converted to the selected code page as
// GetTextA does.
int LanguageService::GetLanguageName(char* out, int size) {
  Lock lock(mutex_);
  return CopyOut(name_, out, size);
}

namespace {
// Built when the library loads, not at first use: a guarded function-local
// static takes the thread runtime's lock, whose memory stays behind at
// every unload (the library is loaded afresh for each scan).
LanguageService g_service;
}  // namespace

LanguageService& TheLanguageService() { return g_service; }

}  // namespace vncommon
