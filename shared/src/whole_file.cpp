#include "kov/whole_file.h"

#include "kov/win_handles.h"

namespace kov {

bool ReadWholeFile(const std::wstring& path, std::string* bytes, size_t limit, DWORD share) {
  ScopedFile file(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr));
  LARGE_INTEGER size;
  if (!file || !GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0 ||
      static_cast<unsigned long long>(size.QuadPart) > limit || size.QuadPart > 0x7FFFFFFF)
    return false;
  bytes->resize(static_cast<size_t>(size.QuadPart));
  DWORD got = 0;
  return bytes->empty() ||
         (ReadFile(file.Get(), &(*bytes)[0], static_cast<DWORD>(bytes->size()), &got, nullptr) &&
          got == bytes->size());
}

}  // namespace kov
