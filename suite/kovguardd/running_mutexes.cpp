#include "running_mutexes.h"

#include <windows.h>

#include "kov/all_users_security.h"
#include "kov/monitor_service_names.h"

namespace kov {
namespace {

// Every local user may wait on the mutex; nobody may change its access list.
HANDLE CreateOpenMutex(const char* name) {
  AllUsersSecurity security(SharedObjectKind::kMutex);
  return ::CreateMutexA(security.Get(), FALSE, name);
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
