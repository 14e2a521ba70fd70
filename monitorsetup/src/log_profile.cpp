#include "kov/debug_log.h"

// KOV.INI is re-read every 10 s; a null text only refreshes the settings.
const kov::LogProfile kov::kLogProfile = {10000, kov::LogProfile::kNullTextRefreshOnly, false};
