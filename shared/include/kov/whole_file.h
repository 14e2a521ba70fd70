// Reading a whole file into memory in one piece.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace kov {

// Reads the whole file at `path` into `bytes`. False when it cannot be opened
// (with `share` as the sharing others are allowed meanwhile), is larger than
// `limit` bytes or cannot be read whole; `bytes` is then unspecified.
bool ReadWholeFile(const std::wstring& path, std::string* bytes, size_t limit = 0x7FFFFFFF,
                   DWORD share = FILE_SHARE_READ);

}  // namespace kov
