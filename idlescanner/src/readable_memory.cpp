// Asks the memory manager, not the memory itself, whether a range can be read.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "kov/idle/crash_report.h"

namespace kov {

// Steps from region to region with VirtualQuery, since one range can cross regions of different
// protection; one unreadable region fails the whole range. The answer holds only for the moment of
// the call.
bool IsReadableMemory(uintptr_t address, size_t size) {
  if (address == 0) return false;
  if (size == 0) return true;
  if (address + size < address) return false;  // wraps around
  const uintptr_t end = address + size;
  const DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                          PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  while (address < end) {
    MEMORY_BASIC_INFORMATION info = {};
    if (::VirtualQuery(reinterpret_cast<const void*>(address), &info, sizeof(info)) == 0) return false;
    // Touching a guard page raises an exception, so it counts as unreadable whatever its
    // protection.
    if (info.State != MEM_COMMIT || (info.Protect & kReadable) == 0 || (info.Protect & PAGE_GUARD) != 0)
      return false;
    const uintptr_t region_end = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
    if (region_end <= address) return false;
    address = region_end;
  }
  return true;
}

}  // namespace kov
