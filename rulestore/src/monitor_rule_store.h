// The MonitorRuleStore over "VnMon.db": the process filter, the four kinds of
// monitor rules selected by class and security level, rule name numbers,
// action records and the two rule trees.
#pragma once

#include "kov/monitor_rule_store_api.h"

namespace kov {

// A new, closed store; null when there is no memory.
MonitorRuleStore* NewMonitorRuleStore();

}  // namespace kov
