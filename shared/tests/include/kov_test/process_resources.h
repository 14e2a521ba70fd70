// What a per-call entry point may leak in a long-lived host: the process's
// TLS slots, handles and committed private memory, read before and after
// thousands of calls.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace kov_test {

struct ProcessResources {
  DWORD first_free_tls_slot = 0;       // the slot TlsAlloc hands out next
  DWORD handles = 0;                   // as the system counts them (0 where it does not)
  uintptr_t first_free_handle = 0;     // the handle value a new handle gets
  size_t committed_private_bytes = 0;  // private memory of the process, committed
};

ProcessResources ReadProcessResources();

// "TLS slot 4 -> 9, handles 120 -> 121, private memory +80 KB": for failure messages.
std::string Describe(const ProcessResources& before, const ProcessResources& after);

}  // namespace kov_test
