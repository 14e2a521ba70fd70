// NoteSift.dll's entry points for the Notes monitor (cdecl).
#include <windows.h>

#include "kov/debug_log.h"
#include "module_state.h"
#include "scan_note.h"
#include "trace_log.h"

using namespace kov::notesift;

const kov::LogProfile kov::kLogProfile = kov::kNoteSiftLogProfile;

extern "C" {

__declspec(dllexport) int Init() { return InitScanner(); }

__declspec(dllexport) int ScanNote(ST_ScanNotesParam* param) { return ScanNoteAttachments(param); }

__declspec(dllexport) int Cleanup() { return 1; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    State().instance = instance;
    InitTraceLog();
  } else if (reason == DLL_PROCESS_DETACH) {
    ReleaseEnvironment();
    CloseTraceLog();
  }
  return TRUE;
}

}  // extern "C"
