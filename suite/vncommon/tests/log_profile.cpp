/*
 * Defines kov::kLogProfile for the test program, with the library's own values.
 */
#include "kov/debug_log.h"

const kov::LogProfile kov::kLogProfile = {10000, kov::LogProfile::kNullTextRefreshOnly, false};
