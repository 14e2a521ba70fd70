// Command line of the debug viewer.
#pragma once

#include <string>
#include <vector>

namespace kov_debugview {

struct ViewOptions {
  std::string output_file;  // -o: also append every printed line here
  std::string raw_file;     // -raw: append every received block unchanged (2068 bytes each)
  unsigned line_limit = 0;  // -n: exit after this many lines (0: run until closed)
  unsigned timeout_s = 0;   // -t: exit after this many seconds (0: no limit)
  bool quiet = false;       // -q: print nothing to the console
  bool stop = false;        // -stop: close the running viewer and exit
  bool help = false;        // -h, -?, /?
};

// Parses the arguments after the program name. On failure returns false and
// says why in `error`.
bool ParseViewOptions(const std::vector<std::string>& args, ViewOptions* options, std::string* error);

extern const char kViewUsage[];

}  // namespace kov_debugview
