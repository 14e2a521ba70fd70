// Which module a dialog, string or icon is loaded from. The runtime is a
// static library, so every DLL and program that links it has its own copy of
// this setting: by default a DLL's dialogs load the DLL's own resources. A
// ScopedResourceModule switches to another module for one scope (a host
// showing a dialog of a resource-only library, a test using the test
// program's resources).
#pragma once

#include <windows.h>

namespace kov::ui {

// The module of the code that calls it (the DLL or program this runtime copy
// is linked into), unless a ScopedResourceModule chose another.
HINSTANCE ResourceModule();
// The module this runtime copy is linked into.
HINSTANCE OwnModule();

class ScopedResourceModule {
 public:
  explicit ScopedResourceModule(HINSTANCE module);
  ~ScopedResourceModule();
  ScopedResourceModule(const ScopedResourceModule&) = delete;
  ScopedResourceModule& operator=(const ScopedResourceModule&) = delete;

 private:
  HINSTANCE previous_;
};

}  // namespace kov::ui
