// The one export of KovPolicy.dll: a new store over "VnMon.db" or "VnUser.db".

#include <windows.h>

#include "kov/policy_common.h"
#include "monitor_rule_store.h"
#include "user_rule_store.h"

extern "C" kov::RuleStore* WINAPI CreateKovPolicyInterface(int type) {
  switch (type) {
    case 0:
    case 2:
      return kov::NewMonitorRuleStore();
    case 1:
    case 3:
      return kov::NewUserRuleStore();
    default:
      return nullptr;
  }
}
