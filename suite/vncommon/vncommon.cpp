// VnCommon.dll, the suite's common plug-in library: hands out its service
// objects by id through GetDLLObject and takes them back through
// ReleaseDLLObject (see kov/plugin_factory.h for the convention).
#include <windows.h>

#include "kov/debug_log.h"
#include "kov/language_service.h"
#include "kov/plugin_factory.h"
#include "language_service.h"
#include "virus_info.h"

const kov::LogProfile kov::kLogProfile = {10000, kov::LogProfile::kNullTextRefreshOnly, false};

// Object 10, the language service, lives as long as the library; object 16,
// the virus-information service, is made anew for every caller.
extern "C" void* __stdcall GetDLLObject(int id, int /*reserved*/) {
  switch (id) {
    case kov::kLanguageServiceObject:
      return kov::HandOutObject(static_cast<kov::ILanguageService*>(&vncommon::TheLanguageService()));
    case kov::kVnCommonVirusInfo:
      return kov::HandOutObject(static_cast<kov::IVirusInfo*>(new kov::VirusInfoService()));
    default:
      return nullptr;
  }
}

// 1 for an object of this library (released, or for the language service
// left as it is), else 0.
extern "C" int __stdcall ReleaseDLLObject(int id, void* object) {
  if (!object) return 0;
  switch (id) {
    case kov::kLanguageServiceObject:
      return object == static_cast<kov::ILanguageService*>(&vncommon::TheLanguageService()) ? 1 : 0;
    case kov::kVnCommonVirusInfo:
      delete static_cast<kov::VirusInfoService*>(static_cast<kov::IVirusInfo*>(object));
      return 1;
    default:
      return 0;
  }
}
