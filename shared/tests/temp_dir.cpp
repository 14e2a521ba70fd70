/*
 * Gives tests temporary folders, a product registered in the registry, and small file helpers.
 * ProductFolders builds its install and data folders inside a TempDir and points the registry
 * values of the product at them; its destructor puts the earlier registry state back. Writing
 * those values needs access to HKEY_LOCAL_MACHINE, and a failure there is not reported.
 */
#include "kov_test/temp_dir.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "kov/win_handles.h"

namespace kov_test {
namespace {

void DeleteTree(const std::string& dir) {
  WIN32_FIND_DATAA found;
  kov::ScopedFind find(::FindFirstFileA((dir + "\\*").c_str(), &found));
  if (find) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string full = dir + "\\" + name;
      // Folders are emptied by recursion, since RemoveDirectoryA takes only empty ones. Files lose
      // their attributes first, because a read-only file cannot be deleted.
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        DeleteTree(full);
      } else {
        ::SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileA(full.c_str());
      }
    } while (::FindNextFileA(find.Get(), &found));
  }
  // An open search handle keeps the folder in use, so it is closed before the folder is removed.
  find.Reset();
  ::RemoveDirectoryA(dir.c_str());
}

const char kProductRoot[] = "SOFTWARE\\Ostrel\\";

bool ReadValue(HKEY key, const char* name, std::string* out) {
  char buf[1024] = {};
  // Leaves the last zero byte untouched as terminator; a value of more than 1023 bytes counts as
  // unreadable.
  DWORD size = sizeof(buf) - 1, type = 0;
  if (::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS)
    return false;
  *out = buf;
  return true;
}

void WriteValue(HKEY key, const char* name, const std::string& value) {
  ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
}

}  // namespace

TempDir::TempDir() {
  // Together with the process id, the counter keeps names apart within a process and between
  // running ones, as in "kovtest-1234-0".
  static std::atomic<int> counter{0};
  char temp[MAX_PATH] = {};
  ::GetTempPathA(MAX_PATH, temp);
  std::string base = temp;
  // GetTempPathA ends its path with a backslash, and the name below brings its own.
  if (!base.empty() && base.back() == '\\') base.pop_back();
  for (;;) {
    char name[64];
    std::snprintf(name, sizeof(name), "\\kovtest-%lu-%d", ::GetCurrentProcessId(), counter++);
    path_ = base + name;
    if (::CreateDirectoryA(path_.c_str(), nullptr)) break;
    // A folder left by an earlier process with the same id only costs a number; any other error
    // would repeat forever, so the loop ends.
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
}

TempDir::~TempDir() { DeleteTree(path_); }

ProductFolders::ProductFolders(const std::string& product) : product_(product) {
  install_ = root_.File("install");
  data_ = root_.File("data");
  ::CreateDirectoryA(install_.c_str(), nullptr);
  ::CreateDirectoryA(data_.c_str(), nullptr);
  const std::string key_name = kProductRoot + product_;
  kov::ScopedKey key;
  // The old values must be saved before SetValue overwrites them below.
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_name.c_str(), 0, KEY_READ, key.Receive()) == ERROR_SUCCESS) {
    had_key_ = true;
    had_install_ = ReadValue(key.Get(), "installpath", &old_install_);
    had_data_ = ReadValue(key.Get(), "datapath", &old_data_);
  }
  SetValue("installpath", install_);
  SetValue("datapath", data_);
}

ProductFolders::~ProductFolders() {
  const std::string key_name = kProductRoot + product_;
  // A key that was not there before goes away whole, with whatever values the test added.
  if (!had_key_) {
    ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, key_name.c_str());
    return;
  }
  kov::ScopedKey key;
  // Created and not just opened, because RemoveKey may have deleted the key during the test.
  if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_name.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                        key.Receive(), nullptr) != ERROR_SUCCESS)
    return;
  if (had_install_) WriteValue(key.Get(), "installpath", old_install_);
  else ::RegDeleteValueA(key.Get(), "installpath");
  if (had_data_) WriteValue(key.Get(), "datapath", old_data_);
  else ::RegDeleteValueA(key.Get(), "datapath");
}

void ProductFolders::SetValue(const std::string& name, const std::string& value) {
  kov::ScopedKey key;
  const std::string key_name = kProductRoot + product_;
  if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_name.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                        key.Receive(), nullptr) == ERROR_SUCCESS)
    WriteValue(key.Get(), name.c_str(), value);
}

void ProductFolders::RemoveKey() {
  ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, (kProductRoot + product_).c_str());
}

bool WriteFileText(const std::string& path, const std::string& text) {
  // Binary mode keeps the line ends exactly as the caller wrote them.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// A missing file reads as an empty text.
std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Folders count as existing too.
bool FileExists(const std::string& path) {
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace kov_test
