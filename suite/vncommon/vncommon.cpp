// VnCommon.dll, the suite's common plug-in library: hands out its service
// objects by id.
#include "kov/language_service.h"
#include "language_service.h"

namespace {

// What GetDLLObject hands out: one pointer past the interface pointer.
void* HandOut(void* interface_pointer) { return static_cast<void**>(interface_pointer) + 1; }

}  // namespace

extern "C" void* __stdcall GetDLLObject(int id, int /*reserved*/) {
  switch (id) {
    case kov::kLanguageServiceObject:
      return HandOut(static_cast<kov::ILanguageService*>(&vncommon::TheLanguageService()));
    default:
      return nullptr;
  }
}

// The service objects live as long as the library; releasing one is allowed
// and changes nothing. 1 for an object of this library, else 0.
extern "C" int __stdcall ReleaseDLLObject(int id, void* object) {
  switch (id) {
    case kov::kLanguageServiceObject:
      return object == static_cast<kov::ILanguageService*>(&vncommon::TheLanguageService()) ? 1 : 0;
    default:
      return 0;
  }
}
