/*
 * Sets the log profile that debug_log.h declares to KovPanel's own.
 */
#include "kov/debug_log.h"

const kov::LogProfile kov::kLogProfile = kov::kKovPanelLogProfile;
