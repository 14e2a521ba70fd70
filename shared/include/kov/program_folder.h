// The folder of the running program (the .exe of the process), where the
// suite's programs find the DLLs and files shipped beside them.
#pragma once

#include <string>

namespace kov {

// The folder without a trailing backslash; empty when the program path
// cannot be read whole.
std::string ProgramFolder();

}  // namespace kov
