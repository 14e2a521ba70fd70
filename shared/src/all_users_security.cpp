#include "all_users_security.h"

#include <sddl.h>

namespace kov::hub {

namespace {
// Network logons denied, everyone else full access.
constexpr char kAllLocalUsers[] = "D:(D;;GA;;;NU)(A;;GA;;;WD)";
}  // namespace

AllUsersSecurity::AllUsersSecurity() {
  attributes_.nLength = sizeof(attributes_);
  attributes_.bInheritHandle = FALSE;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (ConvertStringSecurityDescriptorToSecurityDescriptorA(kAllLocalUsers, SDDL_REVISION_1, &descriptor,
                                                           nullptr)) {
    attributes_.lpSecurityDescriptor = descriptor;
  }
}

AllUsersSecurity::~AllUsersSecurity() {
  if (attributes_.lpSecurityDescriptor) LocalFree(attributes_.lpSecurityDescriptor);
}

}  // namespace kov::hub
