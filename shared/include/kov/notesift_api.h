// NoteSift.dll's exports as the Notes monitor calls them: Init, ScanNote with
// the parameter record below, and Cleanup (cdecl, by name).
#pragma once

#include <cstdint>

namespace kov::notesift {

// Passed by the Notes monitor (five 32-bit fields).
struct ST_ScanNotesParam {
  uint32_t hNote;
  int32_t bAskVirus;       // out: 1 when item 10 is 0 (ask on every virus)
  int32_t bAskBackupFail;  // out: 1 when item 109 is 0
  uint32_t dwReserved;
  uint32_t dwDirection;  // 0 item 19, 1 item 20, else neither
};
static_assert(sizeof(ST_ScanNotesParam) == 20, "five 32-bit fields");

using NoteSiftInitFn = int (*)();
using NoteSiftScanNoteFn = int (*)(ST_ScanNotesParam*);
using NoteSiftCleanupFn = int (*)();

}  // namespace kov::notesift
