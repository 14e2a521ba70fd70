// Thread-local-storage slots of a library that is loaded and unloaded many
// times in one process.
//
// The static thread runtime linked into every binary takes a TLS slot with
// TlsAlloc the first time a thread of the process touches it (a thread-local
// variable, an exception, a lock) and never frees it: a DLL that a host loads
// and unloads per call would take one slot per load, and a process has only
// 1,088 of them. Every binary that links the runtime therefore calls TlsAlloc
// and TlsFree through the import slots defined in tls_slots.cpp, which keep a
// list of the slots this module holds, and a DLL's entry point (dll_entry.cpp)
// frees what is left on that list when FreeLibrary unloads it.
#pragma once

#include <windows.h>

#include <cstddef>

namespace kov {

// TLS slots this module took and has not freed yet.
size_t HeldTlsSlots();

// Frees every slot this module still holds. Only for a module on its way
// out: nothing of it may use those slots afterwards.
void FreeHeldTlsSlots();

}  // namespace kov
