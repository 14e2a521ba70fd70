/*
 * Reads a wait limit in seconds from the environment as milliseconds; unset, overlong or
 * non-positive values give ten minutes.
 */
#include "lane_wait.h"

#include <cstdlib>

namespace lane {

DWORD WaitLimitMs() {
  char text[16] = "";
  const DWORD length = ::GetEnvironmentVariableA("KOV_LANE_WAIT_S", text, sizeof(text));
  const long seconds = length > 0 && length < sizeof(text) ? std::strtol(text, nullptr, 10) : 0;
  return seconds > 0 ? static_cast<DWORD>(seconds) * 1000 : 600000;
}

}  // namespace lane
