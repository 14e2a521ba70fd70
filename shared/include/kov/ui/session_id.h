#pragma once

namespace kov::ui {

// The Windows session of the current process into *out (0 when the system
// cannot tell). 0, or 1 when "kernel32.dll" cannot be loaded. Logs its steps.
int GetSessionID(unsigned* out);

}  // namespace kov::ui
