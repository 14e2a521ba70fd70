/*
 * Reads zip archives by way of their central directory. Both checking and visiting find the end
 * record near the file's end, take the directory's place from it and parse its entries under the
 * limits before any member is touched. CheckZipLimits reads just the tail and the directory from
 * disk, while ForEachZipMember loads the archive into memory and then follows each entry to its
 * local header and data. A damaged directory fails the whole archive, but a damaged member is only
 * skipped.
 */
#include "zip_members.h"

#include <windows.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "kov/whole_file.h"
#include "kov/win_handles.h"

namespace kov {
namespace {

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndRecord = 0x06054b50;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;
// The comment length is a 16-bit field, so an end record begins at most 22 + 65535 = 65557 bytes
// before the end of the file.
constexpr size_t kMaxComment = 65535;
constexpr size_t kMaxArchive = 256u * 1024 * 1024;
constexpr size_t kMaxDirectory = 64u * 1024 * 1024;

// True when `length` bytes from `at` lie inside `size` bytes (no wrap).
bool Inside(size_t size, uint64_t at, uint64_t length) { return at <= size && length <= size - at; }

// Reads a little-endian value: bytes 34 12 give 0x1234. The casts to unsigned char stop bytes from
// 0x80 up from being sign-extended. Nothing is bounds-checked here, so callers check the range
// first.
uint16_t Word(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1])
                                                                       << 8);
}
// The upper half is widened before the shift, as a 16-bit value shifted by 16 as int could
// overflow into the sign.
uint32_t Long(const std::string& b, size_t at) {
  return Word(b, at) | static_cast<uint32_t>(Word(b, at + 2)) << 16;
}

// One central directory entry. The sizes are the archive's own claims and are tested against the
// real data only when the member is unpacked.
struct Member {
  std::string name;
  uint16_t flags, method;
  uint32_t packed, size, local;
};

// Where the central directory lies, read from the end record in `tail` (the
// last bytes of an archive of `file_size` bytes).
bool FindDirectory(const std::string& tail, uint64_t file_size, uint64_t* offset, uint64_t* size,
                   size_t* count) {
  if (tail.size() < kEndRecordSize) return false;
  // Scans backwards, since a comment of unknown length may follow the record. In a tail of 100
  // bytes the first position tried is 78 and the last is 0. The first signature met decides, even
  // if its values are then refused.
  for (size_t at = tail.size() - kEndRecordSize + 1; at-- > 0;) {
    if (Long(tail, at) != kEndRecord) continue;
    *count = Word(tail, at + 10);
    *size = Long(tail, at + 12);
    *offset = Long(tail, at + 16);
    // The offset is tested first, so the subtraction can't wrap.
    return *offset <= file_size && *size <= file_size - *offset;
  }
  return false;
}

// The members of a central directory of `count` entries; false when it is damaged.
bool ParseDirectory(const std::string& directory, size_t count, const ZipLimits& limits,
                    std::vector<Member>* members, bool* over_limits) {
  size_t at = 0;
  uint64_t unpacked = 0;
  *over_limits = count > limits.max_members;
  // True means "not damaged", so callers must look at `over_limits` too. The entry count is judged
  // before any entry is read.
  if (*over_limits) return true;
  for (size_t i = 0; i < count; ++i) {
    if (!Inside(directory.size(), at, kCentralHeaderSize) || Long(directory, at) != kCentralHeader)
      return false;
    Member member;
    member.flags = Word(directory, at + 8);
    member.method = Word(directory, at + 10);
    member.packed = Long(directory, at + 20);
    member.size = Long(directory, at + 24);
    member.local = Long(directory, at + 42);
    size_t name_length = Word(directory, at + 28), extra = Word(directory, at + 30),
           comment = Word(directory, at + 32);
    if (!Inside(directory.size(), at + kCentralHeaderSize, name_length)) return false;
    member.name = directory.substr(at + kCentralHeaderSize, name_length);
    at += kCentralHeaderSize + name_length;
    if (!Inside(directory.size(), at, extra + comment)) return false;
    at += extra + comment;
    // Summed in 64 bits: at most 65535 entries of under 4 GiB each can't overflow it.
    unpacked += member.size;
    // Whole-number division, and the limit itself is already too much: with a limit of 200, 999
    // bytes from 5 give 199 and pass, 1000 from 5 give 200 and fail. A member that claims content
    // but no packed bytes fails too, which also avoids dividing by zero.
    bool ratio_ok =
        member.size == 0 || (member.packed != 0 && member.size / member.packed < limits.max_ratio);
    if (unpacked > limits.max_unpacked || !ratio_ok) {
      *over_limits = true;
      // `members` is incomplete at this point and must not be used.
      return true;
    }
    members->push_back(member);
  }
  return true;
}

// Reads `size` bytes at `offset` of `file`.
bool ReadAt(HANDLE file, uint64_t offset, size_t size, std::string* bytes) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  bytes->assign(size, '\0');
  DWORD got = 0;
  // A short read counts as failure, so callers never parse the zero filling as data.
  return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) &&
         (size == 0 ||
          (ReadFile(file, &(*bytes)[0], static_cast<DWORD>(size), &got, nullptr) && got == size));
}

bool Inflate(const char* data, size_t size, size_t expected, std::string* out) {
  out->assign(expected, '\0');
  z_stream stream = {};
  // Negative window bits select raw deflate, as zip members carry no zlib header or checksum.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = reinterpret_cast<Bytef*>(expected ? &(*out)[0] : nullptr);
  stream.avail_out = static_cast<uInt>(expected);
  int result = inflate(&stream, Z_FINISH);
  // Both tests are needed: a stream longer than `expected` fills the buffer without reaching its
  // end, and a shorter one ends with too few bytes.
  bool whole = result == Z_STREAM_END && stream.total_out == expected;
  inflateEnd(&stream);
  return whole;
}

}  // namespace

// Only a local header at the very start counts, so a file under four bytes, or an archive with
// other data in front, gives false.
bool LooksLikeZip(const std::wstring& path) {
  ScopedFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr));
  char head[4] = {};
  DWORD got = 0;
  return file && ReadFile(file.Get(), head, 4, &got, nullptr) && got == 4 && memcmp(head, "PK\3\4", 4) == 0;
}

ZipResult CheckZipLimits(const std::wstring& path, const ZipLimits& limits) {
  ScopedFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr));
  LARGE_INTEGER file_size;
  if (!file || !GetFileSizeEx(file.Get(), &file_size) || file_size.QuadPart < 0)
    return ZipResult::kUnreadable;
  uint64_t size = static_cast<uint64_t>(file_size.QuadPart);
  size_t tail_size =
      static_cast<size_t>(size < kEndRecordSize + kMaxComment ? size : kEndRecordSize + kMaxComment);
  std::string tail, directory;
  uint64_t offset = 0, directory_size = 0;
  size_t count = 0;
  // The order matters: the tail gives the directory's place, and its size is capped before that
  // much memory is allocated.
  if (!ReadAt(file.Get(), size - tail_size, tail_size, &tail) ||
      !FindDirectory(tail, size, &offset, &directory_size, &count) || directory_size > kMaxDirectory ||
      !ReadAt(file.Get(), offset, static_cast<size_t>(directory_size), &directory))
    return ZipResult::kUnreadable;
  std::vector<Member> members;
  bool over = false;
  if (!ParseDirectory(directory, count, limits, &members, &over)) return ZipResult::kUnreadable;
  return over ? ZipResult::kOverLimits : ZipResult::kDone;
}

ZipResult ForEachZipMember(const std::wstring& path, const ZipLimits& limits,
                           const std::function<bool(const std::string&, const std::string&)>& visit) {
  std::string zip;
  if (!ReadWholeFile(path, &zip, kMaxArchive, FILE_SHARE_READ | FILE_SHARE_WRITE))
    return ZipResult::kUnreadable;
  size_t tail_at = zip.size() > kEndRecordSize + kMaxComment ? zip.size() - kEndRecordSize - kMaxComment : 0;
  uint64_t offset = 0, directory_size = 0;
  size_t count = 0;
  if (!FindDirectory(zip.substr(tail_at), zip.size(), &offset, &directory_size, &count))
    return ZipResult::kUnreadable;
  std::vector<Member> members;
  bool over = false;
  if (!ParseDirectory(zip.substr(static_cast<size_t>(offset), static_cast<size_t>(directory_size)), count,
                      limits, &members, &over))
    return ZipResult::kUnreadable;
  if (over) return ZipResult::kOverLimits;
  for (const Member& member : members) {
    // Flag bit 0 marks an encrypted member, methods 0 and 8 are stored and deflated, and a name
    // ending in '/' is a folder entry.
    bool usable = !(member.flags & 1) && (member.method == 0 || member.method == 8) &&
                  member.size <= limits.max_member && !member.name.empty() && member.name.back() != '/';
    if (!usable || !Inside(zip.size(), member.local, kLocalHeaderSize) ||
        Long(zip, member.local) != kLocalHeader)
      continue;
    // The name and extra lengths come from the local header, since its extra field may differ from
    // the central one. With a header at 0, a name of 5 and no extra field, the data starts at 35.
    uint64_t data = static_cast<uint64_t>(member.local) + kLocalHeaderSize + Word(zip, member.local + 26) +
                    Word(zip, member.local + 28);
    if (!Inside(zip.size(), data, member.packed)) continue;
    std::string bytes;
    if (member.method == 0) {
      // Stored bytes are the content itself, so two different sizes mean a false entry.
      if (member.packed != member.size) continue;
      bytes = zip.substr(static_cast<size_t>(data), member.packed);
    } else if (!Inflate(zip.data() + data, member.packed, member.size, &bytes)) {
      continue;
    }
    if (!visit(member.name, bytes)) break;
  }
  return ZipResult::kDone;
}

}  // namespace kov
