// The settings-changed broadcast of the panel: hub message 219 to every
// client ("*") with two 32-bit words that both hold the changed monitor's bit.
#pragma once

#include <cstdint>

#include "kov/hub_client.h"

namespace kov::panel {

// Monitor bits of the broadcast.
constexpr std::uint32_t kFileMonitorBit = 0x20;
constexpr std::uint32_t kMailMonitorBit = 0x40;
constexpr std::uint32_t kWebMonitorBit = 0x80;

// Logs and sends the broadcast for `monitor_bit`; a failure (also no hub) is
// only logged. Returns SendToProgram's result (kHubNotSent without a hub).
int BroadcastSettingsChanged(const HubClient* hub, std::uint32_t monitor_bit);

}  // namespace kov::panel
