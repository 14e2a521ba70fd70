/*
 * Converts strings by way of UTF-16, since Windows translates between two code pages only through
 * wide text.
 */
#include "lmbcs.h"

#include <windows.h>

#include "kov/wide_text.h"

namespace kov::notes {

std::string NativeToLmbcs(const std::string& native) { return FromWide(ToWide(native), CP_UTF8); }

std::string LmbcsToNative(const std::string& lmbcs) { return FromWide(ToWide(lmbcs, CP_UTF8)); }

}  // namespace kov::notes
