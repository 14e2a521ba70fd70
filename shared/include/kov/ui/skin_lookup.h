// Which skin description a dialog loads. The suite's settings file names the
// current skin number ([Skin] "Current"); the descriptions live under the
// host folder in "skin\skin<N>\".
#pragma once

#include <string>

namespace kov::ui {

enum SkinLookupResult {
  kSkinNone = 0,          // nothing found (output empty)
  kSkinCurrent = 1,       // found in the current skin, or skinning is off (N = 0, output empty)
  kSkinFirstFallback = 2  // the current skin lacks it; found in skin 1
};

// Looks up the skin file for `xml_name` (without ".xml"; empty: the host
// program's own name with ".exe" replaced by ".xml") for the host program
// `host_path`. Writes the path (or an empty text) to `out` and returns a
// SkinLookupResult.
int FindSkinFileFor(const std::string& host_path, const char* xml_name, std::string* out);

// The same for the current process, into a caller's buffer of `size` bytes.
int FindSkinFile(char* out, int size, const char* xml_name);

}  // namespace kov::ui
