// The suite's fixed-action switch (item 97 of {0xFFFFFFFF, 2, 3}): when set,
// the monitors only ignore viruses and the action combos show "ignore",
// disabled.
#pragma once

namespace kov::panel {

// Reads the switch through the item reader; false when it is 0 or unreadable.
bool ReadFixedActionSwitch();

// The combo index the pages show while the switch is set: 3 for 2049 and
// 1083, 2 for 2053, 1 for the web page's 2049; -1 for other controls.
int FixedActionIndex(int control, bool web_page);

}  // namespace kov::panel
