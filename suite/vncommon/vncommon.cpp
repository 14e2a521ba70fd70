// VnCommon.dll, the suite's common plug-in library: hands out its service
// objects by id through GetDLLObject and takes them back through
// ReleaseDLLObject (see kov/plugin_factory.h for the convention).
#include <windows.h>

#include "kov/debug_log.h"
#include "kov/exception_barrier.h"
#include "kov/language_service.h"
#include "kov/plugin_factory.h"
#include "language_service.h"
#include "virus_info.h"

const kov::LogProfile kov::kLogProfile = {10000, kov::LogProfile::kNullTextRefreshOnly, false};

// Object 10, the language service, and object 16, the virus-information
// service, each live as long as the library.
extern "C" void* __stdcall GetDLLObject(int id, int /*reserved*/) {
  return kov::Guarded("VnCommon GetDLLObject", static_cast<void*>(nullptr), [&]() -> void* {
    switch (id) {
      case kov::kLanguageServiceObject:
        return kov::HandOutObject(static_cast<kov::ILanguageService*>(&vncommon::TheLanguageService()));
      case kov::kVnCommonVirusInfo:
        return kov::HandOutObject(static_cast<kov::IVirusInfo*>(&kov::TheVirusInfoService()));
      default:
        return nullptr;
    }
  });
}

// 1 for an object of this library (left as it is: both live as long as the
// library), else 0.
extern "C" int __stdcall ReleaseDLLObject(int id, void* object) {
  if (!object) return 0;
  switch (id) {
    case kov::kLanguageServiceObject:
      return object == static_cast<kov::ILanguageService*>(&vncommon::TheLanguageService()) ? 1 : 0;
    case kov::kVnCommonVirusInfo:
      return object == static_cast<kov::IVirusInfo*>(&kov::TheVirusInfoService()) ? 1 : 0;
    default:
      return 0;
  }
}
