/*
 * Compares the first bytes of a file with the marks of archive formats and the opening lines of a
 * mailbox. ContainerKindOfFile reads the head and hands it to ContainerKind, which tries the
 * formats in turn and returns the first match; only gzip data is unpacked a little, to see whether
 * a tar lies inside. The result points to a string literal, so the caller does not free it.
 */
#include "container_kind.h"

#include <windows.h>
#include <zlib.h>

#include <cstring>

#include "kov/win_handles.h"

namespace kov {
namespace {

// Lengths are explicit because a mark may hold 0 bytes, as the cab one does; a head that is too
// short does not match.
bool StartsWith(const std::string& head, const char* magic, size_t length, size_t at = 0) {
  return head.size() >= at + length && memcmp(head.data() + at, magic, length) == 0;
}

// A POSIX or GNU tar header: "ustar" at offset 257.
bool IsTar(const std::string& head) { return StartsWith(head, "ustar", 5, 257); }

// The start of the data a gzip stream packs.
std::string GunzipHead(const std::string& gzip) {
  // One tar block is enough: the mark IsTar looks for ends at offset 261.
  std::string out(512, '\0');
  z_stream stream = {};
  // Adding 16 makes zlib expect a gzip header.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::string();
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
  stream.avail_in = static_cast<uInt>(gzip.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  // The result is not checked, because the head may cut the stream short; total_out tells how much
  // came out, and too little simply fails IsTar.
  inflate(&stream, Z_SYNC_FLUSH);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return out;
}

// "From " on the first line, then a header line ("Name: value") right after.
bool IsMailbox(const std::string& head) {
  if (!StartsWith(head, "From ", 5)) return false;
  size_t end = head.find('\n');
  if (end == std::string::npos) return false;
  size_t at = end + 1, colon = head.find(':', at), line_end = head.find('\n', at);
  // The colon must lie on the second line with a name before it; that line may itself be cut off
  // by the end of the head.
  if (colon == std::string::npos || colon == at || (line_end != std::string::npos && colon > line_end))
    return false;
  for (size_t i = at; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(head[i]);
    if (!(isalnum(c) || c == '-')) return false;
  }
  return true;
}

}  // namespace

const char* ContainerKind(const std::string& head) {
  if (StartsWith(head, "PK\3\4", 4) || StartsWith(head, "PK\5\6", 4)) return "zip";
  if (StartsWith(head, "7z\xBC\xAF\x27\x1C", 6)) return "7z";
  if (StartsWith(head, "Rar!\x1A\x07", 6)) return "rar";
  if (StartsWith(head, "MSCF\0\0\0\0", 8)) return "cab";
  // ARJ: the mark, then a basic header of at most 2600 bytes.
  if (StartsWith(head, "\x60\xEA", 2) && head.size() >= 4 &&
      (static_cast<unsigned char>(head[2]) | static_cast<unsigned char>(head[3]) << 8) <= 2600)
    return "arj";
  if (IsTar(head)) return "tar";
  if (StartsWith(head, "070707", 6) || StartsWith(head, "070701", 6) || StartsWith(head, "070702", 6) ||
      StartsWith(head, "\xC7\x71", 2) || StartsWith(head, "\x71\xC7", 2))
    return "cpio";
  // A gzip of anything but a tar falls through to nullptr.
  if (StartsWith(head, "\x1F\x8B", 2) && IsTar(GunzipHead(head))) return "gzip";
  if (StartsWith(head, "BZh", 3) && head.size() >= 10 && StartsWith(head, "\x31\x41\x59\x26\x53\x59", 6, 4))
    return "bzip2";
  if (IsMailbox(head)) return "mbox";
  return nullptr;
}

const char* ContainerKindOfFile(const std::wstring& path) {
  ScopedFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr));
  if (!file) return nullptr;
  std::string head(kContainerHeadSize, '\0');
  DWORD got = 0;
  if (!ReadFile(file.Get(), &head[0], static_cast<DWORD>(head.size()), &got, nullptr)) return nullptr;
  // Without this the zero fill would count as content: a file of just "MSCF" would pass as cab.
  head.resize(got);
  return ContainerKind(head);
}

}  // namespace kov
