/*
 * Reads whole files and writes them so that the target is never seen half written. Every write
 * goes to a temporary file in the target's folder, is flushed, and only then moved to the final
 * name; on failure the temporary is deleted and the error code kept for the caller. WriteWholeFile
 * and CopyFileThroughTemporary differ only in the callback that supplies the bytes.
 */
#include "kov/whole_file.h"

#include "kov/win_handles.h"

namespace kov {

bool ReadWholeFile(const std::wstring& path, std::string* bytes, size_t limit, DWORD share) {
  ScopedFile file(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr));
  LARGE_INTEGER size;
  // The second bound keeps the size within the DWORD that one ReadFile call takes.
  if (!file || !GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 ||
      static_cast<unsigned long long>(size.QuadPart) > limit || size.QuadPart > 0x7FFFFFFF)
    return false;
  bytes->resize(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  return bytes->empty() ||
         (ReadFile(file.Get(), &(*bytes)[0], static_cast<DWORD>(bytes->size()), &got, nullptr) &&
          got == bytes->size());
}

namespace {

std::wstring WriteTemporary(const std::wstring& path, const std::function<bool(HANDLE)>& write) {
  size_t cut = path.find_last_of(L"\\/");
  // The same folder means the same volume, which the later move needs, as it is not allowed to
  // copy.
  std::wstring folder = cut == std::wstring::npos ? std::wstring(L".") : path.substr(0, cut + 1);
  wchar_t temporary[MAX_PATH] = {};
  // GetTempFileNameW creates the file under a name nobody has yet.
  if (folder.size() + 14 >= MAX_PATH || !GetTempFileNameW(folder.c_str(), L"kov", 0, temporary)) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return std::wstring();
  }
  bool written = false;
  {
    // The inner block closes this unshared handle before the file is moved or deleted.
    ScopedFile file(CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr));
    written = file && write(file.Get()) && FlushFileBuffers(file.Get());
  }
  if (written) return temporary;
  // DeleteFileW can overwrite the last error, so it is saved first.
  DWORD error = GetLastError();
  DeleteFileW(temporary);
  SetLastError(error);
  return std::wstring();
}

bool WriteBytes(HANDLE file, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // Large data goes out in pieces of at most 1 MB, so the length fits a DWORD.
    DWORD part = static_cast<DWORD>(bytes.size() - done < 0x100000 ? bytes.size() - done : 0x100000);
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, part, &written, nullptr) || written != part) return false;
    done += part;
  }
  return true;
}

}  // namespace

bool ReplaceWithTemporary(const std::wstring& temporary, const std::wstring& path, bool overwrite) {
  DWORD flags = MOVEFILE_WRITE_THROUGH | (overwrite ? MOVEFILE_REPLACE_EXISTING : 0);
  if (MoveFileExW(temporary.c_str(), path.c_str(), flags)) return true;
  DWORD error = GetLastError();
  DeleteFileW(temporary.c_str());
  // Callers see one code for an existing target, whichever of the two the move reports.
  SetLastError(error == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : error);
  return false;
}

bool WriteFileThroughTemporary(const std::wstring& path, bool overwrite,
                               const std::function<bool(HANDLE)>& write) {
  const std::wstring temporary = WriteTemporary(path, write);
  return !temporary.empty() && ReplaceWithTemporary(temporary, path, overwrite);
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes, bool overwrite) {
  return WriteFileThroughTemporary(path, overwrite, [&](HANDLE file) { return WriteBytes(file, bytes); });
}

bool CopyFileThroughTemporary(const std::wstring& from, const std::wstring& to, DWORD share) {
  ScopedFile source(CreateFileW(from.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!source) return false;
  return WriteFileThroughTemporary(to, true, [&](HANDLE target) {
    std::string buffer(64 * 1024, '\0');
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(source.Get(), &buffer[0], static_cast<DWORD>(buffer.size()), &got, nullptr)) return false;
      // A successful read of zero bytes is the end of the source.
      if (got == 0) return true;
      DWORD written = 0;
      if (!WriteFile(target, buffer.data(), got, &written, nullptr) || written != got) return false;
    }
  });
}

// The caller owns the returned file and must move or delete it, for example with
// ReplaceWithTemporary.
std::wstring WriteTemporaryBeside(const std::wstring& path, const std::string& bytes) {
  return WriteTemporary(path, [&](HANDLE file) { return WriteBytes(file, bytes); });
}

}  // namespace kov
