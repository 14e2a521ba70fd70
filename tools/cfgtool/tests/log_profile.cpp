#include "kov/debug_log.h"
// A null text re-reads KOV.INI at once: tests switch the log on and off.
const kov::LogProfile kov::kLogProfile = {10000, kov::LogProfile::kNullTextRefreshOnly, false};
