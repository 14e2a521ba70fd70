// The suite's folders from HKLM\SOFTWARE\Ostrel\<product> and the shell, and
// the INI readers on files of the product's data folder.
#include "kov/paths.h"
#include "kov/library_load.h"

#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <string>

#include "bounded_text.h"
#include "kov/win_handles.h"

namespace kov {
namespace {

const char kProductKeyRoot[] = "SOFTWARE\\Ostrel\\";
const int kIniBufferSize = 260;

// Reads the text value `name` of the product's key into `out`. The output is
// replaced only when the whole value was read and fits; otherwise it is left
// as it was and the result is false.
bool ReadProductValue(const char* product, const char* name, char* out, int size) {
  if (product == nullptr || out == nullptr || size <= 0) return false;
  const std::string key_name = std::string(kProductKeyRoot) + product;
  ScopedKey key;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_name.c_str(), 0, KEY_QUERY_VALUE, key.Receive()) !=
      ERROR_SUCCESS)
    return false;
  // At most `size` bytes are read, so the extra last byte stays zero and ends the string in any
  // case.
  std::string value(static_cast<size_t>(size) + 1, '\0');  // room for a terminator the value may lack
  DWORD type = 0;
  DWORD bytes = static_cast<DWORD>(size);
  if (::RegQueryValueExA(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value[0]), &bytes) !=
      ERROR_SUCCESS)
    return false;
  // REG_EXPAND_SZ is accepted, but its %variables% are returned unexpanded.
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  // With a size of 260, a value of 259 characters fits and one of 260 is refused.
  if (std::strlen(value.c_str()) >= static_cast<size_t>(size)) return false;
  CopyBounded(out, size, value.c_str());
  return true;
}

bool IsDirectory(const char* path) {
  const DWORD attributes = ::GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Makes sure `path` is a directory, deleting a file of that name first.
bool EnsureDirectory(const char* path) {
  if (IsDirectory(path)) return true;
  // The attributes are reset first because a read-only file cannot be deleted.
  if (::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
    ::SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileA(path);
  }
  // The second check accepts a folder that another process created in the meantime.
  return ::CreateDirectoryA(path, nullptr) || IsDirectory(path);
}

using ShGetFolderPathA = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);

// Appends `text` when it fits whole; a cut folder name would name another folder.
bool AppendWhole(char* out, int size, const char* text) {
  const size_t length = std::strlen(out);
  // The comparison keeps room for the terminator: with size 10 and 7 characters in place, 2 more
  // fit and 3 do not.
  if (length + std::strlen(text) >= static_cast<size_t>(size)) return false;
  AppendBounded(out, size, text);
  return true;
}

// Parses an optional sign and decimal digits at the start of `text`.
bool ParseDecimal(const char* text, unsigned* value) {
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // Without a digit the result is false and `value` stays as it was. Text after the digits is
  // ignored, so "12abc" gives 12.
  if (*text < '0' || *text > '9') return false;
  unsigned number = 0;
  // Overflow wraps modulo 2^32, so 4294967297 gives 1. A minus sign negates in the same
  // arithmetic: "-1" gives 0xFFFFFFFF, a mask with all bits set.
  for (; *text >= '0' && *text <= '9'; ++text) number = number * 10u + static_cast<unsigned>(*text - '0');
  *value = negative ? 0u - number : number;
  return true;
}

// Parses "0X" and hexadecimal digits at the start of an upper-cased `text`.
bool ParseHex(const char* text, unsigned* value) {
  if (text[0] != '0' || text[1] != 'X') return false;
  text += 2;
  unsigned number = 0;
  bool any = false;
  for (;; ++text) {
    unsigned digit;
    if (*text >= '0' && *text <= '9')
      digit = static_cast<unsigned>(*text - '0');
    else if (*text >= 'A' && *text <= 'F')
      digit = static_cast<unsigned>(*text - 'A' + 10);
    else
      break;
    // Beyond eight digits just the low 32 bits remain: "0X100000002" gives 2.
    number = number * 16u + digit;
    any = true;
  }
  // A bare "0X" is no number; the caller's decimal attempt then reads its leading 0.
  if (!any) return false;
  *value = number;
  return true;
}

}  // namespace

// Returns 1 when the value was read, even if it is empty, and 0 with an empty `out` otherwise. One
// trailing backslash is dropped, so "C:\Kov\" becomes "C:\Kov".
int GetInstallPath(const char* product, char* out, int size) {
  if (out == nullptr || size <= 0) return 0;
  out[0] = '\0';
  if (!ReadProductValue(product, "installpath", out, size)) return 0;
  char* last = std::strrchr(out, '\\');
  if (last != nullptr && last[1] == '\0') *last = '\0';
  return 1;
}

// Returns a length, not a success flag, and ends the folder with a backslash so that a file name
// can follow directly. When the value cannot be read, `out` keeps its old content and that is
// measured, so it must hold a terminated string on entry; ResolveProductFile clears it first.
int GetDataPath(int size, const char* product, char* out) {
  if (out == nullptr || size <= 0) return 0;
  if (ReadProductValue(product, "datapath", out, size) && out[0] != '\0') AppendBounded(out, size, "\\");
  return BoundedLength(out, size);
}

// Has two modes. With `use_registry` it returns the registered install path as stored, creating
// nothing. Otherwise it builds and creates <application data>\Ostrel\<product>, for all users or
// the current one. The result is the length of the path, 0 on failure.
int GetProductFolder(int use_registry, int all_users, char* out, const char* product, int size) {
  if (out == nullptr || size <= 0) return 0;
  out[0] = '\0';
  if (use_registry) {
    ReadProductValue(product, "installpath", out, size);
    return BoundedLength(out, size);
  }

  // The function is looked up at run time, in Shell32.dll first and then in SHFolder.dll. `shell`
  // must outlive the call through `get_folder`, because unloading the library would leave the
  // pointer dangling.
  ScopedLibrary shell(LoadSystemLibrary("Shell32.dll"));
  auto get_folder = shell ? reinterpret_cast<ShGetFolderPathA>(
                                reinterpret_cast<void*>(::GetProcAddress(shell.Get(), "SHGetFolderPathA")))
                          : nullptr;
  if (get_folder == nullptr) {
    shell.Reset(LoadSystemLibrary("SHFolder.dll"));
    if (shell)
      get_folder = reinterpret_cast<ShGetFolderPathA>(
          reinterpret_cast<void*>(::GetProcAddress(shell.Get(), "SHGetFolderPathA")));
  }
  if (get_folder == nullptr) return 0;

  char folder[MAX_PATH] = {};
  const int csidl = all_users ? CSIDL_COMMON_APPDATA : CSIDL_APPDATA;
  if (FAILED(get_folder(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder)) || folder[0] == '\0') return 0;
  // Any failure empties `out`, so a caller never sees a half-built path.
  if (!AppendWhole(out, size, folder) || !AppendWhole(out, size, "\\Ostrel") || !EnsureDirectory(out)) {
    out[0] = '\0';
    return 0;
  }
  // Kept because the backslash may already be appended when the product name turns out not to fit;
  // the result then falls back to this parent folder.
  const std::string ostrel = out;
  if (product != nullptr && AppendWhole(out, size, "\\") && AppendWhole(out, size, product)) {
    EnsureDirectory(out);  // a failure here is left to the caller's file functions
  } else {
    CopyBounded(out, size, ostrel.c_str());
  }
  return BoundedLength(out, size);
}

int ResolveProductFile(int size, char* out, const char* name, const char* product) {
  // Names shorter than two characters are refused, which also makes the look at name[1] below
  // meaningful.
  if (name == nullptr || name[0] == '\0' || name[1] == '\0') return 0;
  if (out == nullptr || size <= 0) return 0;
  out[0] = '\0';
  // A colon in second place marks a path with a drive, which is taken as it is. Other names go
  // below the data folder: "KOV.INI" with data path "D:\Data" gives "D:\Data\KOV.INI". Without a
  // registered data path the bare name remains, and the Windows INI functions look for that in the
  // Windows folder.
  if (name[1] == ':') {
    CopyBounded(out, size, name);
    return 1;
  }
  GetDataPath(size, product, out);
  AppendBounded(out, size, name);
  return 1;
}

int ReadProductIniInt(const char* file, const char* section, const char* key, int def, const char* product) {
  char path[kIniBufferSize];
  // A file name that cannot be resolved gives -1, not `def`.
  if (!ResolveProductFile(sizeof(path), path, file, product)) return -1;
  return static_cast<int>(::GetPrivateProfileIntA(section, key, def, path));
}

unsigned ReadProductIniNumber(const char* file, const char* section, const char* key, unsigned def,
                              const char* product) {
  char path[kIniBufferSize];
  if (!ResolveProductFile(sizeof(path), path, file, product)) return def;
  char text[kIniBufferSize] = {};
  ::GetPrivateProfileStringA(section, key, "", text, sizeof(text), path);
  if (text[0] == '\0') return def;
  // ParseHex knows upper-case digits and "0X" only, so "0x1f" must become "0X1F" first.
  for (char* c = text; *c != '\0'; ++c) {
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  }
  unsigned number = 0;
  // Zero counts as not set in both notations: "0x10" gives 16, "10" gives 10, and "0" or text
  // without a number gives `def`.
  if (ParseHex(text, &number) && number != 0) return number;
  if (ParseDecimal(text, &number) && number != 0) return number;
  return def;
}

// Returns the number of characters copied, -1 when the file name cannot be resolved, and 0 when
// there is no usable buffer.
int ReadProductIniString(const char* file, const char* section, const char* key, const char* def, char* out,
                         int size, const char* product) {
  char path[kIniBufferSize];
  if (!ResolveProductFile(sizeof(path), path, file, product)) return -1;
  if (out == nullptr || size <= 0) return 0;
  return static_cast<int>(::GetPrivateProfileStringA(section, key, def, out, static_cast<DWORD>(size), path));
}

}  // namespace kov
