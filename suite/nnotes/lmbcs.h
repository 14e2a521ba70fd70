// Text translation between the native code page and the library's LMBCS
// (UTF-8: ASCII as itself, every other character as its UTF-8 bytes, so a
// native text comes back unchanged).
#pragma once

#include <string>

namespace kov::notes {

std::string NativeToLmbcs(const std::string& native);
std::string LmbcsToNative(const std::string& lmbcs);

}  // namespace kov::notes
