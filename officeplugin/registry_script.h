// The registrar of the module's registry script (resource "REGISTRY"): the
// usual script form of in-process COM servers, read by our own small parser:
//
//   HKCR { [NoRemove|ForceRemove] name [= s 'value'] [{ ...keys and
//          val name = s 'value' ... }] }
//
// Names are bare words or 'quoted'; '%MODULE%' in a value stands for the
// module's path. Register creates every key and value. Unregister removes a
// ForceRemove key with everything below it, keeps NoRemove keys (walking into
// them), and removes a plain key's values and then the key when nothing is
// left below it.
#pragma once

#include <windows.h>

#include <string>

namespace kov {

// Applies `script` under HKEY_CLASSES_ROOT (the only root a script names).
// S_OK, or E_FAIL for a script that does not parse or a key that cannot be
// written (registration stops at the first failure).
HRESULT RegisterScript(const std::string& script, const std::string& module_path);
// Removes what `script` wrote. Keys and values already gone count as
// removed; any other failure (a key that cannot be deleted) does not stop
// the removal of the rest, and the first one is returned as an HRESULT.
HRESULT UnregisterScript(const std::string& script, const std::string& module_path);

// The bytes of resource `type`/`id` of `module`; empty when missing.
std::string ResourceText(HMODULE module, const char* type, int id);

}  // namespace kov
