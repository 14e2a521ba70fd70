// The library-wide connection to the communication hub. The dialog keeps one
// open while it runs; without it the library joins for one message only.
#pragma once

#include <string>

#include "kov/hub_client.h"

namespace kov::trust {

constexpr char kTrustClientName[] = "KovTrustCfg.exe";
constexpr char kMonitorServiceName[] = "KovGuardD.exe";

// The library-wide hub client (closed unless the dialog opened it).
HubClient& LibraryHub();

// Tells the monitor service that the protect rules changed: message 219 with
// two 32-bit words, both 8 (the protect list's bit). Uses the library-wide
// client when it is open, else a send-only client from `host_folder` that is
// closed again. Returns the hub's result, or -1 when the hub was not reached.
int NotifyProtectRulesChanged(const std::string& host_folder);

}  // namespace kov::trust
