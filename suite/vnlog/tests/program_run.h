// Runs one of the suite's console programs (beside the test program) and
// keeps what it printed, for the tests of the command-line tools.
#pragma once

#include <string>
#include <vector>

#include "kov_test/temp_dir.h"

namespace kov_test {

struct ProgramRun {
  long exit_code = -1;  // -1: not started or did not end in time
  std::string output;   // standard output and error together

  bool Has(const std::string& text) const { return output.find(text) != std::string::npos; }
};

// Runs `program` with `arguments` (already quoted as needed); the output
// goes through a file in `temp`.
ProgramRun RunProgram(const TempDir& temp, const std::string& program, const std::string& arguments);

}  // namespace kov_test
