// The object of class VNID_VNAppMgr: IVNAppMgr over one configuration file.
#pragma once

#include <memory>

#include "config_store.h"
#include "kov/appmgr.h"
#include "ref_counted.h"

namespace kov {

class AppManager : public RefCounted<IVNAppMgr> {
 public:
  int __stdcall QueryInterface(uint32_t iid, void** out) override;
  int __stdcall SetConfigFile(const char* path) override;
  int __stdcall CreateAppEnv(IVNAppEnv** out, uint32_t application, uint32_t reserved,
                             const uint32_t* descriptor) override;

 private:
  std::shared_ptr<ConfigStore> store_;
};

// The object of class VNID_ScanClient.
class ScanClient : public RefCounted<IVNScanClient> {
 public:
  int __stdcall QueryInterface(uint32_t iid, void** out) override;
};

}  // namespace kov
