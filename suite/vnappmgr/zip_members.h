// The members of a zip archive, read so that the scan middle layer can name
// the member that holds a virus ("archive>>member"), and the archive's limits
// checked from its central directory. Stored and deflated members of plain
// (not zip64, not encrypted) archives; anything else is left out. Every
// offset and size in the archive is checked against what remains of it, so a
// damaged or hostile archive gives a clear result, never a read outside it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kov {

// What an archive may hold before it counts as over a scan limit.
struct ZipLimits {
  size_t max_members = 10000;
  uint64_t max_unpacked = 512ull * 1024 * 1024;  // all members together
  uint32_t max_ratio = 200;                      // unpacked : packed bytes of one member
  size_t max_member = 64u * 1024 * 1024;         // larger members are not unpacked
};

enum class ZipResult {
  kDone,        // every member within the limits was visited (or visiting stopped)
  kUnreadable,  // not a zip archive, or its directory is damaged
  kOverLimits,  // the directory names more members, bytes or a higher ratio than allowed
};

// True when the file starts like a zip archive.
bool LooksLikeZip(const std::wstring& path);

// Checks the archive's central directory against `limits` without unpacking.
ZipResult CheckZipLimits(const std::wstring& path, const ZipLimits& limits);

// Calls `visit` with the name (as stored) and bytes of every member it can
// unpack, in the archive's order, until `visit` returns false. Members larger
// than limits.max_member, or whose data is damaged or lies about its size,
// are skipped. An archive over the limits visits nothing.
ZipResult ForEachZipMember(
    const std::wstring& path, const ZipLimits& limits,
    const std::function<bool(const std::string& name, const std::string& bytes)>& visit);

}  // namespace kov
