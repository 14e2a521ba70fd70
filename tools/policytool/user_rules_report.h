// The contents of "VnUser.db": the programs of the three process lists with
// their rules, the active user rules as the behaviour monitor receives them,
// mail ports and the white list.
#pragma once

#include "kov/user_rule_store_api.h"
#include "report_options.h"

namespace kov {

// Each returns false when an operation of the store failed.
bool ReportUserVersion(UserRuleStore* store, const ReportOptions& options);
bool ReportUserEntries(UserRuleStore* store, const ReportOptions& options);
bool ReportUserRules(UserRuleStore* store, const ReportOptions& options);
bool ReportMailPorts(UserRuleStore* store, const ReportOptions& options);
bool ReportWhiteList(UserRuleStore* store, const ReportOptions& options);

}  // namespace kov
