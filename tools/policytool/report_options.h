// What a report prints: every record (one a line) or only counts, and which
// security levels.
#pragma once

#include <cstdio>

namespace kov {

struct ReportOptions {
  bool summary = false;
  int first_level = 0;  // rule enumerations run for every level of the range
  int last_level = 4;
  int tree_level = 4;  // level at which the right tree is loaded
  std::FILE* out = stdout;
};

}  // namespace kov
