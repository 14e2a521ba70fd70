// The readable text form of a configuration, for import and export:
//
//   # comment (to the end of the line)
//   [0x4002 2]                   a node: its ids, decimal or 0x hexadecimal
//   100 = int 1                  an integer item (0x hexadecimal allowed)
//   3 = text "Ostrel"            a text item; escapes \\ \" \n \r \t \xHH
//   5 = wtext "Notes"            a wide text (UTF-8 here, UTF-16 with its 0 in the file)
//   6 = raw 01 02 FF             raw bytes in hexadecimal
//   0 = none @2=7                an item without value; any item may end in
//                                attribute words @kind=value (@3=0x4: locked)
#pragma once

#include <string>

#include "config_tree.h"

namespace kov {

// Parses the whole text. On failure returns false with "line N: reason" in
// *error and leaves *tree untouched.
bool ParseConfigText(const std::string& text, ConfigTree* tree, std::string* error);

std::string FormatConfigText(const ConfigTree& tree);

}  // namespace kov
