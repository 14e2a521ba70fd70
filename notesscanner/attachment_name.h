// Attachment names come from mail, that is from anyone: the file name the
// scanner extracts an attachment to is reduced to a harmless last component
// inside its temporary folder.
#pragma once

#include <string>

namespace kov::notesift {

// The name to extract attachment `index` under: the last component of
// `native_name` when it is a plain file name (no "..", no device name such
// as CON, NUL, COM1 or LPT1 with or without extension, no drive or stream
// ":", no characters Windows refuses, not ending in a dot or space, at most
// 200 bytes), else "Attachment<index>.att".
std::string SafeAttachmentName(const std::string& native_name, unsigned index);

}  // namespace kov::notesift
