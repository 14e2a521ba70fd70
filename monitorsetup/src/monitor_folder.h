// The monitor folder: the upper-cased folder of the last monitor program path
// given to the setup module. It belongs to the loaded module (all module
// objects share it) and is empty until a path naming the monitor was given.
#pragma once

namespace kov {

const char* MonitorFolder();
// Keeps at most 259 characters of `folder`.
void SetMonitorFolder(const char* folder);

}  // namespace kov
