// How the debug viewer shows one received block.
#pragma once

#include <string>

#include "kov/debug_view_block.h"

namespace kov_debugview {

// "pid 1234 tid 56 level 64 category 0x00000001 | <the line without its line end>"
std::string FormatViewLine(const kov::DebugViewBlock& block);

}  // namespace kov_debugview
