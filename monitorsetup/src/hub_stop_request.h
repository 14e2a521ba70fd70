// Asks the monitor service to stop through the suite's communication hub.
#pragma once

namespace kov {

constexpr char kSetupHubLibrary[] = "commhub.dll";

// Loads `hub_library`, joins the hub as "Kovguarddll.dll" and sends message
// 110 to "KOVGUARDD.EXE". Returns true only when the message was delivered:
// false when the library, its export or a connected communication object is
// missing, when no client "KOVGUARDD.EXE" has joined (nothing is sent then),
// or when the hub did not take the message.
bool SendHubStopRequest(const char* hub_library);

}  // namespace kov
