// A DLL that logs, loaded and unloaded over and over by the debug log tests
// (as the panel and the Office plug-in are by their hosts).
#include <windows.h>

#include "kov/debug_log.h"

const kov::LogProfile kov::kLogProfile = kov::kKovGuardLogProfile;

// Re-reads KOV.INI and logs `text` once.
extern "C" __declspec(dllexport) void __cdecl ProbeLog(const char* text) {
  kov::LogWrite(nullptr, 0, 0, 0, nullptr);
  kov::LogPrint("%s", text);
}
