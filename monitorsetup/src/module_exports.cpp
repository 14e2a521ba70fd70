// The two exports through which the module host gets and returns the module
// object: cdecl, as the host's compiler calls them by default.
#include <new>

#include "guard_module.h"

extern "C" kov::IGuardModule* __cdecl QueryModuleObj() { return new (std::nothrow) kov::CKovGuardModule(); }

extern "C" int __cdecl ReleaseObj(kov::IGuardModule* module) {
  if (module) module->Destroy(1);
  return 1;
}
