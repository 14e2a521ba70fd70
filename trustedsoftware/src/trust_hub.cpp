/*
 * Holds the one shared hub client and sends the rules-changed message through it when it is open,
 * otherwise through a local client that lasts for this one call.
 */
#include "trust_hub.h"

#include <cstdint>

#include "kov/commhub.h"
#include "kov/user_rule_store_api.h"

namespace kov::trust {

HubClient& LibraryHub() {
  static HubClient hub;
  return hub;
}

int NotifyProtectRulesChanged(const std::string& host_folder) {
  const std::uint32_t words[2] = {kProtectList, kProtectList};
  HubClient& shared = LibraryHub();
  if (shared.IsOpen())
    return shared.SendToProgram(kMonitorServiceName, kMsgRulesChanged, words, sizeof(words));
  // Leaves the shared client closed.
  HubClient once;
  if (!once.Open(host_folder.c_str(), kTrustClientName, nullptr)) return -1;
  return once.SendToProgram(kMonitorServiceName, kMsgRulesChanged, words, sizeof(words));
}

}  // namespace kov::trust
