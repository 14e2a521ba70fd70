#include "kov/debug_log.h"
// The panel's own profile: the tests see the log as KovPanel.dll uses it.
const kov::LogProfile kov::kLogProfile = kov::kKovPanelLogProfile;
