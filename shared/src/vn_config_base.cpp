/*
 * Opens the product configuration through a chain of objects: the application manager from a
 * loaded library, an environment made by it, the environment's configuration root, and the manager
 * interface that fills root_path_. InitializeVnConfig builds the chain in that order and
 * ReleaseVnConfig takes it down; the library stays loaded until Uninitialize.
 */
#include "kov/vn_config_base.h"

#include <cstring>

#include "kov/app_manager_loader.h"
#include "kov/debug_log.h"

namespace kov {

CVnConfigBase::CVnConfigBase(const char* install_folder) {
  if (install_folder) {
    has_folder_ = true;
    install_folder_ = install_folder;
  }
}

CVnConfigBase::~CVnConfigBase() { Uninitialize(); }

int CVnConfigBase::InitializeVnConfig(uint32_t application, const uint32_t* descriptor,
                                      const char* config_file) {
  // Drops the objects of an earlier call, so initialising twice does not leak them.
  ReleaseVnConfig();
  if (descriptor) memcpy(descriptor_, descriptor, sizeof(descriptor_));
  int call_result = 0;
  int loaded =
      LoadAppManager(has_folder_ ? install_folder_.c_str() : nullptr, &library_, &app_mgr_, &call_result);
  switch (loaded) {
    case kLoadOk:
      break;
    case kLoadNoObject:
      LogPrint("[ERR]CVnConfigBase::InitializeVnConfig:CreateObject VNID_VNAppMgr failed(Result=0x%08X).",
               call_result);
      return loaded;
    case kLoadNoInterface:
      LogPrint("[ERR]CVnConfigBase::InitializeVnConfig:QueryInterface VNIID_IVNAppMgr failed(Result=0x%08X).",
               call_result);
      return loaded;
    default:
      LogPrint("[ERR]CVnConfigBase::InitializeVnConfig: GetVnModule Failed!");
      return kLoadNoModule;
  }
  std::string file = config_file ? std::string(config_file) : ProductConfigFile("Kov");
  app_mgr_->SetConfigFile(file.c_str());

  int result = app_mgr_->CreateAppEnv(&environment_, application, 0, descriptor_);
  // Success is judged by the pointer; the result code is only logged. What was obtained before a
  // failure stays held until the next release.
  if (!environment_) {
    LogPrint("[ERR]CVnConfigBase::InitializeVnConfig:CreateAppEnv Failed(Result=0x%08X).", result);
    return -1;
  }
  config_root_ = environment_->GetConfig();
  if (!config_root_) {
    LogPrint("[ERR]CVnConfigBase::InitializeVnConfig: m_pAppEnv->GetConfig Failed!");
    return -1;
  }
  void* cfg_mgr = nullptr;
  result = config_root_->QueryInterface(VNIID_IVNCfgMgr, &cfg_mgr);
  if (!cfg_mgr) {
    LogPrint("[ERR]CVnConfigBase::InitializeVnConfig: QueryInterface VNIID_IVNCfgMgr Failed(Result=0x%08X)!",
             result);
    return -1;
  }
  cfg_mgr_ = static_cast<IVNCfgMgr*>(cfg_mgr);
  // Goes in as the capacity of root_path_ and is passed by address, so GetPath can change it.
  root_path_count_ = kNodePathWords;
  result = cfg_mgr_->GetPath(root_path_, &root_path_count_);
  LogPrint("[INF]CVnConfigBase::InitializeVnConfig: GetPath(PathSize=%d),Result=0x%08X", root_path_count_,
           result);
  return result;
}

void CVnConfigBase::ReleaseVnConfig() {
  if (cfg_mgr_) cfg_mgr_->Release();
  cfg_mgr_ = nullptr;
  // config_root_ is only cleared; it gets no Release of its own here.
  config_root_ = nullptr;
  if (environment_) environment_->Release();
  environment_ = nullptr;
  if (app_mgr_) app_mgr_->Release();
  app_mgr_ = nullptr;
}

void CVnConfigBase::Uninitialize() {
  ReleaseVnConfig();
  has_folder_ = false;
  install_folder_.clear();
  // Last, because the Release calls above run code inside the library.
  library_.Reset();
}

}  // namespace kov
