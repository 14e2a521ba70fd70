// Attachment names come from mail, that is from anyone: the file name the
// scanner extracts an attachment to is reduced to a harmless last component
// inside its temporary folder, and no two attachments of one call ever share
// a local file.
#pragma once

#include <set>
#include <string>

namespace kov::notesift {

// The name to extract attachment `index` under: the last component of
// `native_name` when it is a plain file name (no "..", no device name such
// as CON, NUL, COM1 or LPT1 with or without extension, no drive or stream
// ":", no characters Windows refuses, not ending in a dot or space, at most
// 200 bytes), else "Attachment<index>.att".
std::string SafeAttachmentName(const std::string& native_name, unsigned index);

// The local names of one ScanNote call in the scanner's folder. A name handed
// out stays taken until the call ends, whatever becomes of its file, so a
// later attachment never reuses the path of an earlier one (names compare
// without regard to case, as Windows does). Names of the scanner's own files
// in that folder (reports, daily logs) are never handed out.
class LocalNames {
 public:
  explicit LocalNames(std::string folder) : folder_(std::move(folder)) {}

  // The full local path for attachment `index`: its safe name when that is
  // free and the path fits in MAX_PATH (bytes of the ANSI code page), else a
  // generated short name ("Attachment<index>.att", then with "_<n>"). Empty
  // only when not even a generated name fits.
  std::string Reserve(const std::string& native_name, unsigned index);

 private:
  bool Free(const std::string& name) const;
  std::string Take(const std::string& name);

  std::string folder_;
  std::set<std::wstring> taken_;  // upper case
};

}  // namespace kov::notesift
