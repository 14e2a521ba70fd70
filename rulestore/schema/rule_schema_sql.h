// The schema SQL of "VnMon.db" and "VnUser.db" (rulestore/schema/*.sql), for
// tests and tools that build databases of their own.
#pragma once

namespace kov {
extern const char kVnMonSchemaSql[];
extern const char kVnUserSchemaSql[];
}  // namespace kov
