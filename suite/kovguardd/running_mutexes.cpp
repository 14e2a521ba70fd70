#include "running_mutexes.h"

#include <windows.h>

#include "kov/monitor_service_names.h"

namespace kov {
namespace {

HANDLE CreateOpenMutex(const char* name) {
  // A null access list: every user may open the mutex.
  SECURITY_DESCRIPTOR descriptor;
  ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  ::SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), &descriptor, FALSE};
  return ::CreateMutexA(&attributes, FALSE, name);
}

}  // namespace

bool RunningMutexes::Create(bool global_names) {
  first_.Reset(CreateOpenMutex(global_names ? kRunningMutexGlobal1 : kRunningMutexLocal1));
  second_.Reset(CreateOpenMutex(global_names ? kRunningMutexGlobal2 : kRunningMutexLocal2));
  return first_ && second_;
}

void RunningMutexes::Close() {
  first_.Reset();
  second_.Reset();
}

}  // namespace kov
