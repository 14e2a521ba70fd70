// Registry keys and values that tests make and remove, with calls every
// Windows version the suite runs on has (the i686 build of the tests compiles
// against the oldest headers).
#pragma once

#include <windows.h>

#include <string>

namespace kov_test {

// Writes the text value `name` of `key` under `root`, making the key when it
// is missing. true when written.
bool SetRegistryText(HKEY root, const std::string& key, const std::string& name, const std::string& text);

// Reads the text value `name` (REG_SZ or REG_EXPAND_SZ, unexpanded) into
// `text`. false when the key or value is missing or not text.
bool ReadRegistryText(HKEY root, const std::string& key, const std::string& name, std::string* text);

// Removes `key` with all its subkeys and values; a missing key is no error.
void DeleteRegistryTree(HKEY root, const std::string& key);

}  // namespace kov_test
