/*
 * Supplies the definition of kov::kLogProfile that this test program links against.
 */
#include "kov/debug_log.h"
const kov::LogProfile kov::kLogProfile = {60000, kov::LogProfile::kNullTextAsEmpty, false};
