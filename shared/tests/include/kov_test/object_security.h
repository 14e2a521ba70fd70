// Reads back the access list of a kernel object for the tests.
#pragma once

#include <windows.h>

namespace kov_test {

struct EveryoneAccess {
  bool read = false;            // the access list could be read
  DWORD allowed = 0;            // rights allowed to Everyone
  bool network_denied = false;  // network logons meet a deny entry
};

// The access list of the object behind `handle` (opened with READ_CONTROL).
EveryoneAccess ReadEveryoneAccess(HANDLE handle);

}  // namespace kov_test
