/*
 * Loads the policy library once and uses its factory function to create stores, handing out only
 * those whose database opened.
 */
#include "policy_library.h"

namespace kov {

PolicyLibrary::PolicyLibrary() : library_(LoadLibraryA("KovPolicy.dll")) {
  if (library_) {
    create_ = reinterpret_cast<CreateKovPolicyInterfaceProc>(
        reinterpret_cast<void*>(GetProcAddress(library_.Get(), "CreateKovPolicyInterface")));
  }
}

MonitorStorePtr PolicyLibrary::OpenMonitorStore() const {
  if (!create_) return nullptr;
  MonitorStorePtr store(static_cast<MonitorRuleStore*>(create_(kMonitorRuleStoreType)));
  // Resetting releases a store that failed to open, so callers need only test for null.
  if (store && store->OpenDatabase() != 1) store.reset();
  return store;
}

UserStorePtr PolicyLibrary::OpenUserStore() const {
  if (!create_) return nullptr;
  UserStorePtr store(static_cast<UserRuleStore*>(create_(kUserRuleStoreType)));
  if (store && store->OpenDatabase() != 1) store.reset();
  return store;
}

}  // namespace kov
