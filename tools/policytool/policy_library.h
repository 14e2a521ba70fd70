// KovPolicy.dll loaded by name, as the suite's modules load it, and the stores
// it hands out. The library stays loaded while this object lives; stores are
// released before it is unloaded.
#pragma once

#include <memory>

#include "kov/monitor_rule_store_api.h"
#include "kov/user_rule_store_api.h"
#include "kov/win_handles.h"

namespace kov {

struct ReleaseRuleStore {
  void operator()(RuleStore* store) const {
    if (store) store->Release();
  }
};
using MonitorStorePtr = std::unique_ptr<MonitorRuleStore, ReleaseRuleStore>;
using UserStorePtr = std::unique_ptr<UserRuleStore, ReleaseRuleStore>;

class PolicyLibrary {
 public:
  // Loads "KovPolicy.dll" and finds CreateKovPolicyInterface; Loaded() tells.
  PolicyLibrary();
  bool Loaded() const { return create_ != nullptr; }

  // A store over "VnMon.db" or "VnUser.db", opened; null on failure.
  MonitorStorePtr OpenMonitorStore() const;
  UserStorePtr OpenUserStore() const;

 private:
  ScopedLibrary library_;
  CreateKovPolicyInterfaceProc create_ = nullptr;
};

}  // namespace kov
