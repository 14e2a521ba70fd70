// Which monitors are installed: section "INSTALLED" of "kov.ini" in the data
// folder of product "Kov", keys "MONFILE", "MONMAIL", "MONWEB" (default 0).
#pragma once

#include <cstdint>

namespace kov::panel {

// The monitor mask: 0x20 file, 0x40 mail, 0x80 web for each non-zero key.
uint32_t ReadInstalledMonitors();

}  // namespace kov::panel
