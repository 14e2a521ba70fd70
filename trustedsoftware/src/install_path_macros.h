// The install-folder macros of the catalogue and of user-chosen folders
// ("%PROGRAMDIR%\App", "%FIRSTPART%Apps\x", ...) and the folders they stand for.
#pragma once

#include <string>
#include <vector>

namespace kov::trust {

// Expands the macro at the start of `input` (case-insensitive; the first of
// the table that matches) and reduces doubled backslashes, keeping a leading
// "\\" of a network path. Returns the expanded length and copies the text into
// `out`; when the text is `size` characters or longer, `out` is left as it
// was and 0 is returned. 0 also when the expansion is empty (a macro whose
// folder is unknown).
int ExpandInstallMacros(const char* input, char* out, int size);

// The first root of `roots` (each ending with a backslash) where a probe
// settings file can be written and read back; the probe gets a unique name
// and is always removed. Empty when none qualifies.
std::string FirstWritableRoot(const std::vector<std::string>& roots);

// The roots of the fixed drives, in drive order.
std::vector<std::string> FixedDriveRoots();

}  // namespace kov::trust
