// KovPageW.dll, the suite's scan page component: GetDLLObject(0x1104, 0)
// hands out a new engine object (kov/scan_page.h), which the caller gives
// back through its Release operation.
#include <windows.h>

#include "kov/debug_log.h"
#include "kov/plugin_factory.h"
#include "scan_page_engine.h"

const kov::LogProfile kov::kLogProfile = {10000, kov::LogProfile::kNullTextRefreshOnly, false};

extern "C" void* __stdcall GetDLLObject(int id, int /*reserved*/) {
  if (id != kov::kScanPageEngineObject) return nullptr;
  return kov::HandOutObject(static_cast<kov::IScanPageEngine*>(new kovpagew::ScanPageEngine()));
}
