// The module object of VNAPPMGR.DLL and the export that hands it out.
#include "app_manager.h"
#include "kov/appmgr.h"
#include "kov/exception_barrier.h"

namespace kov {
namespace {

// Lives as long as the library; its reference count only answers Release.
class VnModule : public IVNModule {
 public:
  int __stdcall QueryInterface(uint32_t /*iid*/, void** out) override {
    if (out) *out = nullptr;
    return kCfgErrNoInterface;
  }
  int __stdcall Release() override { return 1; }
  int __stdcall CreateObject(uint32_t class_id, void* outer, IVNObject** out) override {
    if (!out) return kCfgErrInvalidArg;
    *out = nullptr;
    if (outer) return kCfgErrInvalidArg;
    return Guarded("VnModule::CreateObject", kCfgErrNotAvailable, [&] {
      if (class_id == VNID_VNAppMgr) {
        *out = static_cast<IVNAppMgr*>(new AppManager());
        return kCfgOk;
      }
      if (class_id == VNID_ScanClient) {
        *out = static_cast<IVNScanClient*>(new ScanClient());
        return kCfgOk;
      }
      return kCfgErrNotAvailable;
    });
  }
};

VnModule g_module;

}  // namespace
}  // namespace kov

// Exported as "_GetVNModule@0" on both targets (see the .def files).
extern "C" kov::IVNModule* __stdcall GetVNModule() { return &kov::g_module; }
