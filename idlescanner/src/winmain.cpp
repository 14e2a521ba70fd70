// KovIdle.exe: scans the computer while the screen saver runs. The suite
// starts it with "-ScreenSaver".
#include <windows.h>

#include "kov/debug_log.h"
#include "kov/idle/crash_handler.h"
#include "kov/idle/idle_program.h"

const kov::LogProfile kov::kLogProfile = kov::kKovIdleLogProfile;

namespace {

// Installed before WinMain runs.
kov::CrashHandler g_crash_handler;

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*command_line*/, int /*show*/) {
  return kov::RunIdleScanner(instance, ::GetCommandLineW(), kov::IdleScanOptions());
}
