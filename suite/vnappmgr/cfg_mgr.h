// IVNCfgMgr of one environment: its root path and node opening by path.
#pragma once

#include <memory>

#include "config_store.h"
#include "kov/appmgr.h"
#include "ref_counted.h"

namespace kov {

class CfgMgr : public RefCounted<IVNCfgMgr> {
 public:
  CfgMgr(std::shared_ptr<ConfigStore> store, uint32_t application)
      : store_(std::move(store)), application_(application) {}
  int __stdcall QueryInterface(uint32_t iid, void** out) override;
  int __stdcall GetPath(uint32_t* path, uint32_t* count) override;
  int __stdcall OpenNode(const uint32_t* path, uint32_t* flags, const uint32_t* descriptor,
                         IVNConfigNode** out) override;

 private:
  std::shared_ptr<ConfigStore> store_;
  uint32_t application_;
};

}  // namespace kov
