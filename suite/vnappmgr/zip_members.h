// The members of a zip archive, read so that the scan middle layer can name
// the member that holds a virus ("archive>>member"). Stored and deflated
// members of plain (not zip64, not encrypted) archives; anything else is
// left out.
#pragma once

#include <functional>
#include <string>

namespace kov {

// True when the file starts like a zip archive.
bool LooksLikeZip(const std::wstring& path);

// Calls `visit` with the name (as stored) and bytes of every member it can
// unpack, in the archive's order, until `visit` returns false. Members larger
// than `max_member` are skipped. False when the archive cannot be read.
bool ForEachZipMember(const std::wstring& path, size_t max_member,
                      const std::function<bool(const std::string& name, const std::string& bytes)>& visit);

}  // namespace kov
