// What the store classes share about the rule tables of both databases: the
// table of a rule kind and the byte columns of the monitor records.
#pragma once

#include <cstdint>

namespace kov {

// The rule table of a tree leaf or rule kind (0 file, 1 registry, 2 process,
// 3 API); null for other kinds.
inline const char* RuleTable(int kind) {
  static const char* const kTables[] = {"FileControl", "RegControl", "ProcControl", "ApiControl"};
  return kind >= 0 && kind <= 3 ? kTables[kind] : nullptr;
}

// A column value as one byte of a monitor record (its low byte).
inline std::uint8_t LowByte(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

}  // namespace kov
