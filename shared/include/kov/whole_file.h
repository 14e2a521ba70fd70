// Reading a whole file into memory in one piece, and writing one through a
// temporary file so that a failure never leaves half a file.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>

namespace kov {

// Reads the whole file at `path` into `bytes`. False when it cannot be opened
// (with `share` as the sharing others are allowed meanwhile), is larger than
// `limit` bytes or cannot be read whole; `bytes` is then unspecified.
bool ReadWholeFile(const std::wstring& path, std::string* bytes, size_t limit = 0x7FFFFFFF,
                   DWORD share = FILE_SHARE_READ);

// Writes the file at `path` through a uniquely named temporary file in the
// same folder (never a name the folder already holds): `write` fills the
// temporary file, which is flushed to disk and then renamed to `path`,
// replacing an existing file only when `overwrite` (otherwise an existing
// file fails with ERROR_ALREADY_EXISTS). On any failure the temporary file is
// deleted, the file at `path` is as it was and the last error says why.
bool WriteFileThroughTemporary(const std::wstring& path, bool overwrite,
                               const std::function<bool(HANDLE file)>& write);

// WriteFileThroughTemporary with `bytes` as the whole content.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes, bool overwrite);

// Copies the file at `from` (read with `share` as the sharing others keep
// meanwhile) over the file at `to` through WriteFileThroughTemporary: `to` is
// the whole copy afterwards, or as it was.
bool CopyFileThroughTemporary(const std::wstring& from, const std::wstring& to,
                              DWORD share = FILE_SHARE_READ);

// The two halves of WriteFileThroughTemporary, for a caller that writes
// several files and replaces them only when all were written: the name of a
// uniquely named temporary file in `path`'s folder that `bytes` were written
// and flushed to (empty on failure, nothing left behind), and the rename of
// such a temporary file to `path` (on failure the temporary file is deleted
// and the file at `path` is as it was).
std::wstring WriteTemporaryBeside(const std::wstring& path, const std::string& bytes);
bool ReplaceWithTemporary(const std::wstring& temporary, const std::wstring& path, bool overwrite);

}  // namespace kov
