// The entry point of every DLL of the suite (shared/CMakeLists.txt names it to
// the linker): the C runtime's own entry, which runs the DLL's constructors,
// DllMain and destructors. When FreeLibrary unloads the DLL, it then gives
// back what the static C++ and thread runtimes keep for the life of a process
// and never return on their own, in this order:
//  - the unloading thread's own data of the thread runtime (its thread
//    record, a duplicated thread handle, thread-local variables): the DLL's
//    thread-detach callbacks run for this thread, as when a thread ends;
//  - the C++ runtime's emergency exception pool (about 73 KB of heap taken
//    when the DLL is loaded);
//  - the TLS slots the DLL still holds (kov/tls_slots.h).
// Nothing of the DLL runs after that. A host such as Office loads some DLLs
// once per call on one thread; at process exit everything goes with the
// process and nothing is done here.
#include <windows.h>

#include "kov/tls_slots.h"

namespace __gnu_cxx {
// libstdc++: frees the emergency exception pool (meant for leak checkers
// at exit; after it a throw finds no pool, only the heap).
void __freeres() noexcept;
}  // namespace __gnu_cxx

extern "C" BOOL WINAPI DllMainCRTStartup(HANDLE module, DWORD reason, LPVOID reserved);

namespace {

// The DLL's TLS callbacks (the C runtime's and the thread runtime's) with
// DLL_THREAD_DETACH for the calling thread.
void DetachCallingThread(HANDLE module) {
  auto* base = static_cast<BYTE*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS];
  if (entry.VirtualAddress == 0) return;
  auto* tls = reinterpret_cast<IMAGE_TLS_DIRECTORY*>(base + entry.VirtualAddress);
  auto* callback = reinterpret_cast<PIMAGE_TLS_CALLBACK*>(tls->AddressOfCallBacks);
  for (; callback && *callback; ++callback) (*callback)(module, DLL_THREAD_DETACH, nullptr);
}

}  // namespace

extern "C" BOOL WINAPI KovDllEntry(HANDLE module, DWORD reason, LPVOID reserved) {
  BOOL result = DllMainCRTStartup(module, reason, reserved);
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    DetachCallingThread(module);
    __gnu_cxx::__freeres();
    kov::FreeHeldTlsSlots();
  }
  return result;
}
