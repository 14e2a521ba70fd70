// The waits of the monitor's start, stop and service loops. They all go
// through one function, so that a caller (the tests) can count them instead of
// timing them, and a loaded machine cannot change how many tries are made.
#pragma once

#include <windows.h>

namespace kov {

using MonitorWaitFunction = void (*)(DWORD milliseconds);

// Waits `milliseconds` through the current wait function (::Sleep unless
// replaced).
void MonitorWait(DWORD milliseconds);

// Replaces the wait function for the whole module; null restores ::Sleep.
// Returns the function used before.
MonitorWaitFunction SetMonitorWaitFunction(MonitorWaitFunction wait);

}  // namespace kov
