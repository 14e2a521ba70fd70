/*
 * Finds system functions at run time through a replaceable resolver; without one, it searches
 * modules already loaded and loads none.
 */
#include "kov/system_proc.h"

#include <atomic>

namespace kov {
namespace {

FARPROC LoadedModuleProc(const char* module, const char* name) {
  HMODULE library = ::GetModuleHandleA(module);
  return library ? ::GetProcAddress(library, name) : nullptr;
}

// Constant-initialised: usable before any constructor of the process has run.
std::atomic<ProcResolver> g_resolver{nullptr};

}  // namespace

FARPROC FindSystemProc(const char* module, const char* name) {
  if (!module || !name) return nullptr;
  ProcResolver resolver = g_resolver.load();
  return resolver ? resolver(module, name) : LoadedModuleProc(module, name);
}

// Returns the previous resolver so that the caller can put it back; null restores the normal
// lookup.
ProcResolver SetSystemProcResolver(ProcResolver resolver) { return g_resolver.exchange(resolver); }

}  // namespace kov
