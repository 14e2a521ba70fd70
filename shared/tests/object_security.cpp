/*
 * Walks the DACL of a kernel object and sums up what it grants to Everyone and whether it denies
 * the network logon SID. The read flag of the result tells whether the walk took place at all.
 */
#include "kov_test/object_security.h"

#include <aclapi.h>

namespace kov_test {

EveryoneAccess ReadEveryoneAccess(HANDLE handle) {
  EveryoneAccess result;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return result;
  }
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID everyone = nullptr, network = nullptr;
  AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
  AllocateAndInitializeSid(&nt, 1, SECURITY_NETWORK_RID, 0, 0, 0, 0, 0, 0, 0, &network);
  // A null DACL grants full access yet has no entries to sum, so it leaves read false instead of
  // passing for an empty mask.
  result.read = dacl != nullptr && everyone && network;
  for (DWORD i = 0; result.read && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      if (EqualSid(&allowed->SidStart, everyone)) result.allowed |= allowed->Mask;
    } else if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
      auto* denied = static_cast<ACCESS_DENIED_ACE*>(ace);
      if (EqualSid(&denied->SidStart, network)) result.network_denied = true;
    }
  }
  if (everyone) FreeSid(everyone);
  if (network) FreeSid(network);
  // The DACL points into this descriptor, so the memory goes only after the loop.
  LocalFree(descriptor);
  return result;
}

}  // namespace kov_test
