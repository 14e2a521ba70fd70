// How long the lane waits for what another 32-bit process must do first (a
// peer joining the hub, a service coming up). Every 32-bit process starts
// slowly under emulation (about a minute), so the limit is generous; it is
// read from KOV_LANE_WAIT_S (seconds), so a run can be given more or less.
#pragma once

#include <windows.h>

namespace lane {

DWORD WaitLimitMs();

// Calls `done` every `step_ms` until it returns true or `limit_ms` passed;
// returns its last answer.
template <typename Done>
bool WaitUntil(Done done, DWORD limit_ms, DWORD step_ms = 250) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    if (done()) return true;
    if (::GetTickCount() - start >= limit_ms) return done();
    ::Sleep(step_ms);
  }
}

}  // namespace lane
