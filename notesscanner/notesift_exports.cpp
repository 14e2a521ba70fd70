// NoteSift.dll's entry points for the Notes monitor (cdecl). Init and ScanNote
// share the scanner's process-wide state (its folder, the common library, the
// scan middle layer), so they run one at a time whatever thread calls them.
#include <windows.h>

#include "kov/critical_section.h"
#include "kov/debug_log.h"
#include "kov/exception_barrier.h"
#include "module_state.h"
#include "scan_note.h"
#include "trace_log.h"

using namespace kov::notesift;

const kov::LogProfile kov::kLogProfile = kov::kNoteSiftLogProfile;

namespace {

CRITICAL_SECTION g_scan_lock;

}  // namespace

extern "C" {

__declspec(dllexport) int Init() {
  kov::CriticalSectionLock hold(&g_scan_lock);
  return kov::Guarded("NoteSift Init", 0, InitScanner);
}

__declspec(dllexport) int ScanNote(ST_ScanNotesParam* param) {
  kov::CriticalSectionLock hold(&g_scan_lock);
  try {
    return ScanNoteAttachments(param);
  } catch (...) {
    ReleaseEnvironment();
    return -3;
  }
}

__declspec(dllexport) int Cleanup() { return 1; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    State().instance = instance;
    InitializeCriticalSection(&g_scan_lock);
    InitTraceLog();
  } else if (reason == DLL_PROCESS_DETACH) {
    ReleaseEnvironment();
    CloseTraceLog();
    DeleteCriticalSection(&g_scan_lock);
  }
  return TRUE;
}

}  // extern "C"
