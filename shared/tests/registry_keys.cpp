/*
 * Sets, reads and deletes registry texts and whole key trees for tests. Every call opens its own
 * key and closes it on return; writing and reading report failure as false, while deleting reports
 * nothing.
 */
#include "kov_test/registry_keys.h"

#include <vector>

#include "kov/win_handles.h"

namespace kov_test {

bool SetRegistryText(HKEY root, const std::string& key, const std::string& name, const std::string& text) {
  kov::ScopedKey opened;
  if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, opened.Receive(), nullptr) !=
      ERROR_SUCCESS)
    return false;
  return RegSetValueExA(opened.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

bool ReadRegistryText(HKEY root, const std::string& key, const std::string& name, std::string* text) {
  kov::ScopedKey opened;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE, opened.Receive()) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(opened.Get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return false;
  // The extra zero byte ends a text that was stored without its null. Expandable texts are
  // returned with their variables unexpanded.
  std::vector<char> buffer(size + 1, '\0');
  if (RegQueryValueExA(opened.Get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                       &size) != ERROR_SUCCESS)
    return false;
  *text = buffer.data();
  return true;
}

// RegDeleteKeyA refuses a key that still has subkeys, so the children are deleted first, each by
// the same function.
void DeleteRegistryTree(HKEY root, const std::string& key) {
  {
    // The inner block closes this handle before the key is deleted, as a deleted key lingers until
    // its last handle is closed.
    kov::ScopedKey opened;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, opened.Receive()) !=
        ERROR_SUCCESS)
      return;
    char child[256];
    for (;;) {
      DWORD length = sizeof(child);
      // Index 0 is asked for each time, because every deletion moves the remaining subkeys down; a
      // rising index would skip some.
      if (RegEnumKeyExA(opened.Get(), 0, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        break;
      const std::string child_key = key + "\\" + child;
      DeleteRegistryTree(root, child_key);
      // A subkey that cannot be removed would make this loop endless.
      kov::ScopedKey still;
      if (RegOpenKeyExA(root, child_key.c_str(), 0, KEY_QUERY_VALUE, still.Receive()) == ERROR_SUCCESS) break;
    }
  }
  RegDeleteKeyA(root, key.c_str());
}

}  // namespace kov_test
