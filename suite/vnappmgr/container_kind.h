// Recognises files that hold many of a user's files (archives and mailboxes)
// by their first bytes, not their names. The scan middle layer never changes
// or deletes such a file: one infected member must not take the others with
// it. A single document or program is no container.
#pragma once

#include <string>

namespace kov {

// The kind of container `head` (the first bytes of a file, up to
// kContainerHeadSize) starts like, or nullptr for none: "zip", "7z", "rar",
// "cab", "arj", "tar", "cpio", "gzip" (a tar packed with gzip), "bzip2"
// (any, its content cannot be looked into here), "mbox".
const char* ContainerKind(const std::string& head);

// What ContainerKind needs to see of a file.
constexpr size_t kContainerHeadSize = 64 * 1024;

// ContainerKind of the file at `path`; nullptr when it cannot be read.
const char* ContainerKindOfFile(const std::wstring& path);

}  // namespace kov
