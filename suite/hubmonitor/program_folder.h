// The folder of the running program (no trailing backslash): the hub tools
// load CommHub.dll from there.
#pragma once

#include <string>

namespace kov::hubtools {

std::string ProgramFolder();

}  // namespace kov::hubtools
