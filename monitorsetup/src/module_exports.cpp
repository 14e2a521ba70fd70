// The two exports through which the module host gets and returns the module object.
#include <new>

#include "guard_module.h"

extern "C" kov::IGuardModule* WINAPI QueryModuleObj() { return new (std::nothrow) kov::CKovGuardModule(); }

extern "C" int WINAPI ReleaseObj(kov::IGuardModule* module) {
  if (module) module->Destroy(1);
  return 1;
}
