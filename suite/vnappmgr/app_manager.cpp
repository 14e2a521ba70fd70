/*
 * Opens a configuration file as a store and builds environments that share it, so SetConfigFile
 * has to succeed before CreateAppEnv can.
 */
#include "app_manager.h"

#include "app_environment.h"
#include "kov/exception_barrier.h"

namespace kov {

int __stdcall AppManager::QueryInterface(uint32_t iid, void** out) {
  if (!out) return kCfgErrInvalidArg;
  *out = nullptr;
  if (iid != VNIID_IVNAppMgr) return kCfgErrNoInterface;
  AddRef();
  *out = static_cast<IVNAppMgr*>(this);
  return kCfgOk;
}

int __stdcall AppManager::SetConfigFile(const char* path) {
  // The old store is dropped before the path is checked, so even a null or empty path leaves the
  // manager without one, and CreateAppEnv then returns kCfgErrNoFile. Environments made earlier
  // keep the old store through their own shared pointer.
  store_.reset();
  if (!path || !*path) return kCfgErrInvalidArg;
  return Guarded("AppManager::SetConfigFile", kCfgErrBadFile,
                 [&] { return ConfigStore::Open(path, &store_); });
}

int __stdcall AppManager::CreateAppEnv(IVNAppEnv** out, uint32_t application, uint32_t /*reserved*/,
                                       const uint32_t* /*descriptor*/) {
  if (!out) return kCfgErrInvalidArg;
  *out = nullptr;
  if (!store_) return kCfgErrNoFile;
  return Guarded("AppManager::CreateAppEnv", kCfgErrNotAvailable, [&] {
    *out = new AppEnvironment(store_, application);
    return kCfgOk;
  });
}

int __stdcall ScanClient::QueryInterface(uint32_t iid, void** out) {
  if (!out) return kCfgErrInvalidArg;
  *out = nullptr;
  if (iid != VNIID_IVNScanClient) return kCfgErrNoInterface;
  AddRef();
  *out = static_cast<IVNScanClient*>(this);
  return kCfgOk;
}

}  // namespace kov
