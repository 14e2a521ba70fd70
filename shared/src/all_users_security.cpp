/*
 * Builds the security attributes that let processes of different accounts share one kernel object
 * or pipe. The constructor puts the rights for the object's kind into an SDDL text and converts
 * it; the destructor frees the descriptor, so the object must outlive the create call that reads
 * its attributes.
 */
#include "kov/all_users_security.h"

#include <sddl.h>

#include <cstdio>

namespace kov {

DWORD AllUsersSecurity::EveryoneRights(SharedObjectKind kind) {
  switch (kind) {
    case SharedObjectKind::kMutex:
      return SYNCHRONIZE | MUTEX_MODIFY_STATE;
    case SharedObjectKind::kEvent:
      return SYNCHRONIZE | EVENT_MODIFY_STATE;
    case SharedObjectKind::kFileMapping:
      return FILE_MAP_READ | FILE_MAP_WRITE;
    case SharedObjectKind::kPipe:
      return FILE_GENERIC_READ | FILE_GENERIC_WRITE;
  }
  return SYNCHRONIZE;
}

AllUsersSecurity::AllUsersSecurity(SharedObjectKind kind) {
  attributes_.nLength = sizeof(attributes_);
  attributes_.bInheritHandle = FALSE;
  // Network logons denied first; the system and administrators in full;
  // everyone else only the rights the object's use needs.
  char sddl[128];
  // A mutex gives the mask 0x00100001, SYNCHRONIZE plus MUTEX_MODIFY_STATE.
  snprintf(sddl, sizeof(sddl), "D:(D;;GA;;;NU)(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x%08lX;;;WD)",
           static_cast<unsigned long>(EveryoneRights(kind)));
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // The conversion allocates the descriptor, and the caller must free it with LocalFree.
  if (ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
    attributes_.lpSecurityDescriptor = descriptor;
  }
}

AllUsersSecurity::~AllUsersSecurity() {
  if (attributes_.lpSecurityDescriptor) LocalFree(attributes_.lpSecurityDescriptor);
}

}  // namespace kov
