// The contents of "VnMon.db" as the behaviour monitor receives them: process
// filter, rule records by class and level with their CRCs, the two trees and
// the action records.
#pragma once

#include "kov/monitor_rule_store_api.h"
#include "report_options.h"

namespace kov {

// Each returns false when an operation of the store failed.
bool ReportMonitorVersion(MonitorRuleStore* store, const ReportOptions& options);
bool ReportProcessFilter(MonitorRuleStore* store, const ReportOptions& options);
bool ReportMonitorRules(MonitorRuleStore* store, const ReportOptions& options);
bool ReportTrees(MonitorRuleStore* store, const ReportOptions& options);
bool ReportActionRecords(MonitorRuleStore* store, const ReportOptions& options);

}  // namespace kov
