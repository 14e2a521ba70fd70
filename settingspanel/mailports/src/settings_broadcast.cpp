/*
 * Sends the settings-changed message through the hub and logs both the attempt and a failure, so a
 * caller such as the mail port dialog can ignore the result.
 */
#include "settings_broadcast.h"

#include "kov/commhub.h"
#include "kov/debug_log.h"

namespace kov::panel {

int BroadcastSettingsChanged(const HubClient* hub, std::uint32_t monitor_bit) {
  LogPrintLevel(kLogAction, "BroadcastMsg KOV_CCENTER_KOVGUARD_SETINGCHANGE dwMonState=%d",
                static_cast<int>(monitor_bit));
  const std::uint32_t words[2] = {monitor_bit, monitor_bit};
  int result = hub ? hub->SendToProgram("*", kMsgRulesChanged, words, sizeof(words)) : kHubNotSent;
  if (result != 0) LogPrintLevel(kLogAction, "BroadcastMsg KOV_CCENTER_KOVGUARD_SETINGCHANGE Fail");
  return result;
}

}  // namespace kov::panel
