// The full configuration client: loads the application manager, opens one
// application environment and keeps its configuration manager (CfgMgr) and
// root path for the life of the client.
#pragma once

#include <cstdint>
#include <string>

#include "kov/appmgr.h"
#include "kov/win_handles.h"

namespace kov {

class CVnConfigBase {
 public:
  // `install_folder`: where VNAPPMGR.DLL lies; null for the bare name.
  explicit CVnConfigBase(const char* install_folder);
  virtual ~CVnConfigBase();
  CVnConfigBase(const CVnConfigBase&) = delete;
  CVnConfigBase& operator=(const CVnConfigBase&) = delete;

  // Loads the manager, sets the configuration file (`config_file`, or
  // "VnConfig.cfg" in the data folder of product "Kov"), creates the
  // environment of `application` with `descriptor` (four words) and fetches
  // its CfgMgr and root path. Returns GetPath's result (0 on success), or
  // -1 (no module, no environment, root or CfgMgr), -2 (CreateObject),
  // -3 (QueryInterface of IVNAppMgr).
  virtual int InitializeVnConfig(uint32_t application, const uint32_t* descriptor, const char* config_file);
  // Gives back the environment, the CfgMgr and the IVNAppMgr; the library
  // stays loaded.
  virtual void ReleaseVnConfig();

  // Releases everything and frees the library (also run by the destructor).
  void Uninitialize();

  IVNCfgMgr* CfgMgr() const { return cfg_mgr_; }
  IVNAppEnv* Environment() const { return environment_; }
  IVNCfgInfo* ConfigRoot() const { return config_root_; }
  const uint32_t* RootPath() const { return root_path_; }
  uint32_t RootPathCount() const { return root_path_count_; }

 private:
  bool has_folder_ = false;
  std::string install_folder_;
  ScopedLibrary library_;
  IVNAppMgr* app_mgr_ = nullptr;
  IVNAppEnv* environment_ = nullptr;
  IVNCfgInfo* config_root_ = nullptr;  // belongs to the environment
  IVNCfgMgr* cfg_mgr_ = nullptr;
  uint32_t root_path_[kNodePathWords] = {};
  uint32_t root_path_count_ = 0;
  uint32_t descriptor_[4] = {};
};

}  // namespace kov
