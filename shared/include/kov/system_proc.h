// Run-time lookup of system functions that older Windows versions lack.
// The shipped modules import only what Windows XP has; anything newer is
// found here and every caller keeps a fallback for a null result.
#pragma once

#include <windows.h>

namespace kov {

// Resolves `name` in the already loaded system DLL `module` ("kernel32.dll").
using ProcResolver = FARPROC (*)(const char* module, const char* name);

// The function `name` of `module`, or null when this Windows lacks it (or the
// DLL is not loaded). Goes through the resolver set below.
FARPROC FindSystemProc(const char* module, const char* name);

// Replaces the resolver (null restores GetModuleHandle + GetProcAddress) and
// returns the previous one. For tests that make a function "missing".
ProcResolver SetSystemProcResolver(ProcResolver resolver);

// FindSystemProc cast to the function type `Proc`.
template <typename Proc>
Proc FindSystemProcAs(const char* module, const char* name) {
  return reinterpret_cast<Proc>(reinterpret_cast<void*>(FindSystemProc(module, name)));
}

}  // namespace kov
