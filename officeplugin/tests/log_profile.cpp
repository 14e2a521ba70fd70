// The plug-in's debug log settings, for the plug-in's code linked into the tests.
#include "kov/debug_log.h"
const kov::LogProfile kov::kLogProfile = kov::kVnDocGuardLogProfile;
