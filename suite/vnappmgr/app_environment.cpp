/*
 * Leads callers from an application environment into the configuration store. The environment owns
 * one ConfigRoot, which opens child nodes itself or hands out a CfgMgr for opening by path, both
 * on the same shared store. It also keeps one scan client, whose pointer value is the handle
 * CreateEnvObject asks for, so AttachClient has to succeed first.
 */
#include "app_environment.h"

#include "cfg_mgr.h"
#include "kov/exception_barrier.h"
#include "scan_middle_layer.h"

namespace kov {

int OpenConfigNode(const std::shared_ptr<ConfigStore>& store, const NodePath& path, uint32_t* flags,
                   IVNConfigNode** out) {
  uint32_t requested = flags ? *flags : kNodeRead;
  int result =
      store->Read([&](const ConfigTree& tree) { return tree.nodes.count(path) ? kCfgOk : kCfgErrNoNode; });
  // A node to be created is stored with its first write, not by the open.
  const bool created = result == kCfgErrNoNode && (requested & kNodeCreate);
  if (result != kCfgOk && !created) return result;
  // Created marks passed in by the caller are cleared first, so those it reads back describe this
  // open alone.
  if (flags) *flags = (requested & ~(kNodeCreated | kNodeCreatedLegacy)) | (created ? kNodeCreated : 0);
  *out = new ConfigNodeObject(store, path, (requested & kNodeWrite) != 0, created,
                              (requested & kNodeDeferWrites) != 0);
  return kCfgOk;
}

ConfigRoot::ConfigRoot(std::shared_ptr<ConfigStore> store, uint32_t application)
    : NodeObject<IVNCfgInfo>(std::move(store), RootNodePath(application), true), application_(application) {}

NodePath ConfigRoot::RootNodePath(uint32_t application) {
  if (application == kSuiteApplication) return NodePath{kSuiteApplication, 2};
  return NodePath{application};
}

int __stdcall ConfigRoot::QueryInterface(uint32_t iid, void** out) try {
  if (!out) return kCfgErrInvalidArg;
  *out = nullptr;
  // Each query makes a new CfgMgr, handed over without the AddRef that the root itself needs
  // below.
  if (iid == VNIID_IVNCfgMgr) {
    *out = static_cast<IVNCfgMgr*>(new CfgMgr(Store(), application_));
    return kCfgOk;
  }
  if (iid == VNIID_IVNCfgInfo) {
    AddRef();
    *out = static_cast<IVNCfgInfo*>(this);
    return kCfgOk;
  }
  return NodeObject<IVNCfgInfo>::QueryInterface(iid, out);
} catch (...) {
  return GuardedFailure("ConfigRoot::QueryInterface", kCfgErrInternal);
}

int __stdcall ConfigRoot::OpenSubNode(uint32_t selector, uint32_t flags, const uint32_t* /*descriptor*/,
                                      IVNConfigNode** out) try {
  if (!out) return kCfgErrInvalidArg;
  *out = nullptr;
  if (selector == 0) return kCfgErrBadPath;
  // For application 5, selector 7 opens {5, 7}; for the suite it opens {0xFFFFFFFF, 2, 7}.
  NodePath path = RootNodePath(application_);
  path.push_back(selector);
  // The flags are a by-value copy, so the caller does not learn whether the node was created.
  return OpenConfigNode(Store(), path, &flags, out);
} catch (...) {
  return GuardedFailure("ConfigRoot::OpenSubNode", kCfgErrInternal);
}

AppEnvironment::AppEnvironment(std::shared_ptr<ConfigStore> store, uint32_t application)
    : root_(new ConfigRoot(std::move(store), application)) {}

// The root is released, not deleted, because callers may hold references from its QueryInterface.
AppEnvironment::~AppEnvironment() {
  if (client_) client_->Release();
  root_->Release();
}

int __stdcall AppEnvironment::QueryInterface(uint32_t /*iid*/, void** out) {
  if (out) *out = nullptr;
  return kCfgErrNoInterface;
}

// No reference is added: the pointer is borrowed from the environment.
IVNCfgInfo* __stdcall AppEnvironment::GetConfig() { return root_; }

int __stdcall AppEnvironment::AttachClient(const VNClientPair* pair) try {
  if (!pair || pair->kind != 1 || !pair->client) return kCfgErrInvalidArg;
  void* client = nullptr;
  if (pair->client->QueryInterface(VNIID_IVNScanClient, &client) != kCfgOk || !client)
    return kCfgErrInvalidArg;
  // The old client goes only after the new one is held, so a failed attach keeps it and attaching
  // the same client twice does not drop its last reference.
  if (client_) client_->Release();
  client_ = static_cast<IVNScanClient*>(client);
  return kCfgOk;
} catch (...) {
  return GuardedFailure("AppEnvironment::AttachClient", kCfgErrInternal);
}

uintptr_t __stdcall AppEnvironment::GetObjectHandle(uint32_t id, uint32_t /*reserved*/) {
  // The scan engine's handle is a token naming the environment's client.
  return id == kEnvScanEngineHandle && client_ ? reinterpret_cast<uintptr_t>(client_) : 0;
}

int __stdcall AppEnvironment::CreateEnvObject(uint32_t id, uintptr_t handle, IVNObject** out) try {
  if (!out) return kCfgErrInvalidArg;
  *out = nullptr;
  // Zero needs its own test: with no client attached GetObjectHandle returns 0 too, and the two
  // would match.
  if (id != kEnvScanMiddleLayer || handle == 0 || handle != GetObjectHandle(kEnvScanEngineHandle, 0))
    return kCfgErrNotAvailable;
  *out = new ScanMiddleLayer();
  return kCfgOk;
} catch (...) {
  return GuardedFailure("AppEnvironment::CreateEnvObject", kCfgErrInternal);
}

}  // namespace kov
