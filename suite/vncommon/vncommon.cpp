// VnCommon.dll, the suite's common plug-in library: objects by id through
// GetDLLObject, handed back through ReleaseDLLObject. The result of
// GetDLLObject is one pointer-width past the object; callers step back.
#include <windows.h>

#include <cstdint>

#include "kov/debug_log.h"
#include "virus_info.h"

const kov::LogProfile kov::kLogProfile = {10000, kov::LogProfile::kNullTextRefreshOnly, false};

namespace {

char* PastObject(void* object) { return object ? static_cast<char*>(object) + sizeof(void*) : nullptr; }
void* ObjectOf(void* handed_out) { return static_cast<char*>(handed_out) - sizeof(void*); }

}  // namespace

extern "C" void* __stdcall GetDLLObject(uint32_t id, uint32_t /*reserved*/) {
  switch (id) {
    case kov::kVnCommonVirusInfo:
      return PastObject(static_cast<kov::IVirusInfo*>(new kov::VirusInfoService()));
    default:
      return nullptr;
  }
}

extern "C" void __stdcall ReleaseDLLObject(uint32_t id, void* object) {
  if (!object) return;
  switch (id) {
    case kov::kVnCommonVirusInfo:
      delete static_cast<kov::VirusInfoService*>(static_cast<kov::IVirusInfo*>(ObjectOf(object)));
      break;
    default:
      break;
  }
}
