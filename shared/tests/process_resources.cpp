#include "kov_test/process_resources.h"

#include <cstdio>

namespace kov_test {

ProcessResources ReadProcessResources() {
  ProcessResources now;
  DWORD slot = TlsAlloc();
  now.first_free_tls_slot = slot;
  if (slot != TLS_OUT_OF_INDEXES) TlsFree(slot);
  GetProcessHandleCount(GetCurrentProcess(), &now.handles);
  // Handles are handed out lowest free value first: a leaked handle moves it up.
  HANDLE probe = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  now.first_free_handle = reinterpret_cast<uintptr_t>(probe);
  if (probe) CloseHandle(probe);
  // Every committed private region of the address space: the heaps, the
  // runtime's allocations and the stacks, but not the images of loaded DLLs.
  MEMORY_BASIC_INFORMATION region = {};
  const char* address = nullptr;
  while (VirtualQuery(address, &region, sizeof(region)) == sizeof(region)) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
      now.committed_private_bytes += region.RegionSize;
    const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    if (next <= address) break;
    address = next;
  }
  return now;
}

std::string Describe(const ProcessResources& before, const ProcessResources& after) {
  char text[240] = {};
  long long grown = static_cast<long long>(after.committed_private_bytes) -
                    static_cast<long long>(before.committed_private_bytes);
  snprintf(
      text, sizeof(text),
      "TLS slot %lu -> %lu, handles %lu -> %lu, first free handle 0x%llx -> 0x%llx, private memory %+lld KB",
      static_cast<unsigned long>(before.first_free_tls_slot),
      static_cast<unsigned long>(after.first_free_tls_slot), static_cast<unsigned long>(before.handles),
      static_cast<unsigned long>(after.handles), static_cast<unsigned long long>(before.first_free_handle),
      static_cast<unsigned long long>(after.first_free_handle), grown / 1024);
  return text;
}

}  // namespace kov_test
