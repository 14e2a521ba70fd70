// An application environment and its configuration root.
//
// The root's own items are those of the node {application}; for the suite
// itself (application 0xFFFFFFFF) they are those of its shared settings node
// {0xFFFFFFFF, 2}. Selector s on the root opens the child {root..., s}.
// The environment's root path (IVNCfgMgr::GetPath) is
// {0xFFFFFFFF, 2, application}: the application's place among the suite's
// shared settings nodes.
#pragma once

#include <memory>

#include "config_node_object.h"
#include "config_store.h"
#include "kov/appmgr.h"
#include "ref_counted.h"

namespace kov {

// Opens the node at `path`. A missing node opened with kNodeCreate is
// reported as created and stored with its first write.
int OpenConfigNode(const std::shared_ptr<ConfigStore>& store, const NodePath& path, uint32_t* flags,
                   IVNConfigNode** out);

class ConfigRoot : public NodeObject<IVNCfgInfo> {
 public:
  ConfigRoot(std::shared_ptr<ConfigStore> store, uint32_t application);
  int __stdcall QueryInterface(uint32_t iid, void** out) override;
  int __stdcall OpenSubNode(uint32_t selector, uint32_t flags, const uint32_t* descriptor,
                            IVNConfigNode** out) override;

  static NodePath RootNodePath(uint32_t application);

 private:
  uint32_t application_;
};

class AppEnvironment : public RefCounted<IVNAppEnv> {
 public:
  AppEnvironment(std::shared_ptr<ConfigStore> store, uint32_t application);
  ~AppEnvironment() override;
  int __stdcall QueryInterface(uint32_t iid, void** out) override;
  IVNCfgInfo* __stdcall GetConfig() override;
  int __stdcall AttachClient(const VNClientPair* pair) override;
  uintptr_t __stdcall GetObjectHandle(uint32_t id, uint32_t reserved) override;
  int __stdcall CreateEnvObject(uint32_t id, uintptr_t handle, IVNObject** out) override;

 private:
  ConfigRoot* root_;
  IVNScanClient* client_ = nullptr;
};

}  // namespace kov
