#include "zip_members.h"

#include <windows.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>

#include "kov/whole_file.h"
#include "kov/win_handles.h"

namespace kov {
namespace {

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndRecord = 0x06054b50;
constexpr size_t kMaxArchive = 256u * 1024 * 1024;

uint16_t Word(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1])
                                                                       << 8);
}
uint32_t Long(const std::string& b, size_t at) {
  return Word(b, at) | static_cast<uint32_t>(Word(b, at + 2)) << 16;
}

bool Inflate(const char* data, size_t size, size_t expected, std::string* out) {
  out->assign(expected, '\0');
  z_stream stream = {};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = reinterpret_cast<Bytef*>(expected ? &(*out)[0] : nullptr);
  stream.avail_out = static_cast<uInt>(expected);
  int result = inflate(&stream, Z_FINISH);
  bool whole = result == Z_STREAM_END && stream.total_out == expected;
  inflateEnd(&stream);
  return whole;
}

}  // namespace

bool LooksLikeZip(const std::wstring& path) {
  ScopedFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr));
  char head[4] = {};
  DWORD got = 0;
  return file && ReadFile(file.Get(), head, 4, &got, nullptr) && got == 4 && memcmp(head, "PK\3\4", 4) == 0;
}

bool ForEachZipMember(const std::wstring& path, size_t max_member,
                      const std::function<bool(const std::string&, const std::string&)>& visit) {
  std::string zip;
  if (!ReadWholeFile(path, &zip, kMaxArchive, FILE_SHARE_READ | FILE_SHARE_WRITE) || zip.size() < 22)
    return false;
  // The end record sits in the last 64 KiB + 22 bytes.
  size_t end = std::string::npos;
  size_t lowest = zip.size() > 65557 ? zip.size() - 65557 : 0;
  for (size_t at = zip.size() - 22 + 1; at-- > lowest;) {
    if (Long(zip, at) == kEndRecord) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos) return false;
  size_t count = Word(zip, end + 10);
  size_t at = Long(zip, end + 16);
  for (size_t i = 0; i < count; ++i) {
    if (at + 46 > zip.size() || Long(zip, at) != kCentralHeader) return false;
    uint16_t flags = Word(zip, at + 8), method = Word(zip, at + 10);
    uint32_t packed = Long(zip, at + 20), size = Long(zip, at + 24), local = Long(zip, at + 42);
    size_t name_length = Word(zip, at + 28), extra = Word(zip, at + 30), comment = Word(zip, at + 32);
    if (at + 46 + name_length > zip.size()) return false;
    std::string name = zip.substr(at + 46, name_length);
    at += 46 + name_length + extra + comment;
    bool usable = !(flags & 1) && (method == 0 || method == 8) && size <= max_member &&
                  packed != 0xFFFFFFFF && !name.empty() && name.back() != '/';
    if (!usable || static_cast<size_t>(local) + 30 > zip.size() || Long(zip, local) != kLocalHeader) continue;
    size_t data = static_cast<size_t>(local) + 30 + Word(zip, local + 26) + Word(zip, local + 28);
    if (data > zip.size() || packed > zip.size() - data) continue;
    std::string bytes;
    if (method == 0) {
      bytes = zip.substr(data, packed);
    } else if (!Inflate(zip.data() + data, packed, size, &bytes)) {
      continue;
    }
    if (!visit(name, bytes)) break;
  }
  return true;
}

}  // namespace kov
