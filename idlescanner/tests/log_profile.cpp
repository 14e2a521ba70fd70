// The test program logs as the idle scanner does.
#include "kov/debug_log.h"

const kov::LogProfile kov::kLogProfile = kov::kKovIdleLogProfile;
