#include "kov/tls_slots.h"

#include <atomic>

namespace kov {
namespace {

// More than any binary of the suite takes (the thread runtime takes one);
// a slot beyond it is simply not given back.
constexpr size_t kMaxHeldSlots = 32;
constexpr DWORD kNoSlot = TLS_OUT_OF_INDEXES;

// Each entry holds a slot number plus one; 0 is an empty entry. Constant-
// initialised, so the list works before any constructor of the binary ran.
std::atomic<DWORD> g_held[kMaxHeldSlots] = {};

// kernel32's own functions. Looked up at each call: no lock, no static
// initialisation guard (the thread runtime may be half-way through its own
// first-use set-up when it calls here).
template <typename Proc>
Proc System(const char* name) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  return reinterpret_cast<Proc>(reinterpret_cast<void*>(kernel ? GetProcAddress(kernel, name) : nullptr));
}

using TlsAllocProc = DWORD(WINAPI*)();
using TlsFreeProc = BOOL(WINAPI*)(DWORD);

DWORD WINAPI HeldTlsAlloc() {
  auto alloc = System<TlsAllocProc>("TlsAlloc");
  if (!alloc) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return kNoSlot;
  }
  DWORD slot = alloc();
  if (slot == kNoSlot) return slot;
  for (auto& entry : g_held) {
    DWORD empty = 0;
    if (entry.compare_exchange_strong(empty, slot + 1)) break;
  }
  return slot;
}

BOOL WINAPI HeldTlsFree(DWORD slot) {
  auto free_slot = System<TlsFreeProc>("TlsFree");
  if (!free_slot) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
  }
  if (slot != kNoSlot) {
    for (auto& entry : g_held) {
      DWORD held = slot + 1;
      if (entry.compare_exchange_strong(held, 0)) break;
    }
  }
  return free_slot(slot);
}

}  // namespace

size_t HeldTlsSlots() {
  size_t held = 0;
  for (const auto& entry : g_held) held += entry.load() != 0 ? 1 : 0;
  return held;
}

void FreeHeldTlsSlots() {
  auto free_slot = System<TlsFreeProc>("TlsFree");
  if (!free_slot) return;
  for (auto& entry : g_held) {
    DWORD held = entry.exchange(0);
    if (held != 0) free_slot(held - 1);
  }
}

}  // namespace kov

// The import slots of TlsAlloc and TlsFree, defined here so that the linker
// takes them instead of kernel32's (the runtime's link options make every
// binary pull this file in): the static thread runtime and any other code of
// the binary then allocate and free TLS slots through the list above.
#if defined(__i386__)
#define KOV_TLS_ALLOC_IMPORT_SLOT "__imp__TlsAlloc@0"
#define KOV_TLS_FREE_IMPORT_SLOT "__imp__TlsFree@4"
#else
#define KOV_TLS_ALLOC_IMPORT_SLOT "__imp_TlsAlloc"
#define KOV_TLS_FREE_IMPORT_SLOT "__imp_TlsFree"
#endif
extern "C" {
extern kov::TlsAllocProc const kov_tls_alloc_import_slot __asm__(KOV_TLS_ALLOC_IMPORT_SLOT);
kov::TlsAllocProc const kov_tls_alloc_import_slot = &kov::HeldTlsAlloc;
extern kov::TlsFreeProc const kov_tls_free_import_slot __asm__(KOV_TLS_FREE_IMPORT_SLOT);
kov::TlsFreeProc const kov_tls_free_import_slot = &kov::HeldTlsFree;
}
