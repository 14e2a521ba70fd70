// One modal run of the settings panel: makes sure only one panel runs,
// connects to the configuration, the user rule store and the hub, shows the
// main dialog (types 0..3: its first page) or the custom level dialog alone
// (4 file, 5 mail), and releases everything before it returns.
#pragma once

namespace kov::panel {

// The main dialog's result (IDOK 1, IDCANCEL 2); for types 4 and 5 the final
// level plus 1; -2 when another panel runs; 2 when the start-up connections
// fail; -1 for an unknown type or when no monitor is installed.
int ShowPanel(int type);

}  // namespace kov::panel
