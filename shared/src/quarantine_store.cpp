/*
 * Keeps quarantined files in one folder, each as a pair named by its id: a .qdat file with the
 * content XORed with a fixed key, and a .qinf file with Path, Virus, Time and Size lines. Add
 * writes the data before the information, and List reports just the entries that have both.
 * Restore turns the data back into a normal file through the same XOR and then calls Remove. The
 * operations that return false leave the reason in the Windows last error, so the code takes care
 * not to overwrite it.
 */
#include "kov/quarantine_store.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "kov/whole_file.h"
#include "kov/wide_text.h"
#include "kov/win_handles.h"

namespace kov {
namespace {

constexpr DWORD kChunk = 64 * 1024;
// An entry's information file holds a few short fields.
constexpr size_t kMaxInfoFile = 64 * 1024;

// Creates `folder` and any missing parents.
bool MakeFolders(const std::wstring& folder) {
  DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
    // A file stands where the folder should be; it is left alone and reported.
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  size_t cut = folder.find_last_of(L"\\/");
  // The recursion stops at the drive root: in "C:\Kov" the last backslash is at index 2, so no
  // parent is created.
  if (cut != std::wstring::npos && cut > 2 && !MakeFolders(folder.substr(0, cut))) return false;
  return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// A short write counts as a failure, even when WriteFile itself succeeds.
bool WriteAll(HANDLE file, const void* data, DWORD size) {
  DWORD written = 0;
  return WriteFile(file, data, size, &written, nullptr) && written == size;
}

// Copies `from` to `to`, XORing every byte with the key (both directions).
bool CopyScrambled(HANDLE from, HANDLE to, uint64_t* size) {
  std::string buffer(kChunk, '\0');
  uint64_t total = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(from, &buffer[0], kChunk, &got, nullptr)) return false;
    // A successful read of zero bytes is the end of the file.
    if (got == 0) break;
    for (DWORD i = 0; i < got; ++i) buffer[i] = static_cast<char>(buffer[i] ^ kQuarantineKey);
    if (!WriteAll(to, buffer.data(), got)) return false;
    total += got;
  }
  if (size) *size = total;
  return true;
}

// An entry's information file, or nothing when it cannot be read.
std::string ReadInfoFile(const std::wstring& path) {
  std::string text;
  return ReadWholeFile(path, &text, kMaxInfoFile) ? text : std::string();
}

// Returns the rest of the line after "key=", or an empty string. The first match must stand at the
// start of a line: in "Path=C:\a.exe\r\nVirus=X" the key "Virus" gives "X".
std::string Field(const std::string& text, const std::string& key) {
  size_t at = text.find(key + "=");
  if (at == std::string::npos || (at > 0 && text[at - 1] != '\n')) return std::string();
  at += key.size() + 1;
  size_t end = text.find_first_of("\r\n", at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace

std::wstring QuarantineStore::EntryFile(const std::string& id, const char* extension) const {
  return ToWide(folder_) + L"\\" + ToWide(id + extension, CP_UTF8);
}

// Copies the file into the store and leaves the original untouched; `id` is set on success only.
bool QuarantineStore::Add(const std::wstring& path, const std::string& virus, std::string* id) {
  if (!MakeFolders(ToWide(folder_))) return false;
  ScopedFile source(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  if (!source) return false;
  // A new id: the time and a counter, taken by creating the data file.
  long long now = static_cast<long long>(time(nullptr));
  std::string name;
  ScopedFile data;
  // CREATE_NEW fails on an existing file, so two callers in the same second cannot get the same
  // id: the second moves on from -000 to -001, up to -999.
  for (int attempt = 0; attempt < 1000 && !data; ++attempt) {
    char text[32];
    // The zero padding makes the text order of ids, by which List sorts, follow their time and
    // counter.
    snprintf(text, sizeof(text), "%010lld-%03d", now, attempt);
    name = text;
    data.Reset(
        CreateFileW(EntryFile(name, ".qdat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    // Only a name already taken is worth another attempt; a full disk or denied access would fail
    // each time.
    if (!data && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  if (!data) return false;
  uint64_t size = 0;
  // The copy is on the disk before the caller changes or deletes the original.
  bool copied = CopyScrambled(source.Get(), data.Get(), &size) && FlushFileBuffers(data.Get());
  // The handle shares nothing, so the deletion after a failure would not work while it is open.
  data.Reset();
  std::string info = "Path=" + FromWide(path, CP_UTF8) + "\r\nVirus=" + virus +
                     "\r\nTime=" + std::to_string(now) + "\r\nSize=" + std::to_string(size) + "\r\n";
  if (copied) {
    // The information comes last because List searches for .qinf files: an entry appears only
    // after its data is complete.
    ScopedFile info_file(
        CreateFileW(EntryFile(name, ".qinf").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    copied = info_file && WriteAll(info_file.Get(), info.data(), static_cast<DWORD>(info.size())) &&
             FlushFileBuffers(info_file.Get());
  }
  if (!copied) {
    // Saved because the deletions set an error of their own.
    DWORD error = GetLastError();
    DeleteFileW(EntryFile(name, ".qdat").c_str());
    DeleteFileW(EntryFile(name, ".qinf").c_str());
    SetLastError(error);
    return false;
  }
  if (id) *id = name;
  return true;
}

std::vector<QuarantineEntry> QuarantineStore::List() const {
  std::vector<QuarantineEntry> entries;
  WIN32_FIND_DATAW found;
  ScopedFind find(FindFirstFileW((ToWide(folder_) + L"\\*.qinf").c_str(), &found));
  if (!find) return entries;
  do {
    std::wstring file = found.cFileName;
    QuarantineEntry entry;
    // Cuts the five characters of ".qinf" off the name.
    entry.id = FromWide(file.substr(0, file.size() - 5), CP_UTF8);
    std::string info = ReadInfoFile(EntryFile(entry.id, ".qinf"));
    std::string path = Field(info, "Path");
    // An entry without a readable path or without its data file could not be restored, so it is
    // passed over.
    if (path.empty() || GetFileAttributesW(EntryFile(entry.id, ".qdat").c_str()) == INVALID_FILE_ATTRIBUTES)
      continue;
    entry.original_path = ToWide(path, CP_UTF8);
    entry.virus = Field(info, "Virus");
    entry.time = _atoi64(Field(info, "Time").c_str());
    entry.size = static_cast<uint64_t>(_atoi64(Field(info, "Size").c_str()));
    entries.push_back(entry);
  } while (FindNextFileW(find.Get(), &found));
  std::sort(entries.begin(), entries.end(),
            [](const QuarantineEntry& a, const QuarantineEntry& b) { return a.id < b.id; });
  return entries;
}

bool QuarantineStore::Restore(const std::string& id, const std::wstring& target, bool overwrite) {
  std::wstring to = target;
  // An empty target means the path recorded by Add.
  if (to.empty()) {
    std::string info = ReadInfoFile(EntryFile(id, ".qinf"));
    to = ToWide(Field(info, "Path"), CP_UTF8);
  }
  if (to.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  ScopedFile data(CreateFileW(EntryFile(id, ".qdat").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr));
  if (!data) return false;
  size_t cut = to.find_last_of(L"\\/");
  // The result is not checked: if the folder is still missing, writing the file below fails and
  // reports it.
  if (cut != std::wstring::npos && cut > 2) MakeFolders(to.substr(0, cut));
  // The bytes go to a temporary file beside the target, which replaces the
  // target only when it is whole: a failed restore leaves the target as it was.
  if (!WriteFileThroughTemporary(to, overwrite,
                                 [&](HANDLE out) { return CopyScrambled(data.Get(), out, nullptr); })) {
    if (GetLastError() == ERROR_ALREADY_EXISTS) SetLastError(ERROR_FILE_EXISTS);
    return false;
  }
  // This handle does not share deletion, so Remove could not delete the data file while it is
  // open.
  data.Reset();
  // A false from here means that the target was written but a file of the entry could not be
  // deleted.
  return Remove(id);
}

bool QuarantineStore::Remove(const std::string& id) {
  // Both deletions are tried before the results are combined, so a missing data file does not keep
  // the information file alive.
  bool data = DeleteFileW(EntryFile(id, ".qdat").c_str()) != 0;
  bool info = DeleteFileW(EntryFile(id, ".qinf").c_str()) != 0;
  return data && info;
}

}  // namespace kov
