// The configuration item reader and writer: one call per item, each opening
// the item's node in a fresh application environment. Modules use the one
// global instance g_CfgMamanger on one thread at a time.
#pragma once

#include <cstdint>

#include "kov/appmgr.h"
#include "kov/win_handles.h"

namespace kov {

class CVnCfgManager {
 public:
  CVnCfgManager();
  ~CVnCfgManager();  // does not release: call Uninitialize before the module unloads
  CVnCfgManager(const CVnCfgManager&) = delete;
  CVnCfgManager& operator=(const CVnCfgManager&) = delete;

  // `name`: a product name (the file "VnConfig.cfg" in its data folder) or,
  // when it contains "\", the configuration file's full path. With
  // `fallback`, a file that the manager refuses or whose check text (item 3
  // of node {1, 3}) is empty is replaced by "VnConfig.cfg" beside the running
  // program. `manager_folder`: where VNAPPMGR.DLL lies (null: the bare name).
  // Returns 1 when initialised, else 0.
  virtual int Initialize(const char* name, int fallback, const char* manager_folder = nullptr);
  // The stored integer, or `def`.
  virtual int GetItemInt(const uint32_t* path, uint32_t item, int def);
  // 1 when written, else 0.
  virtual int SetItemInt(const uint32_t* path, uint32_t item, int value);
  // The stored text's length; 1 when `def` was copied instead; 0 on failure.
  virtual int GetItemString(const uint32_t* path, uint32_t item, const char* def, char* buffer, int size);
  // 1 when written, else 0.
  virtual int SetItemString(const uint32_t* path, uint32_t item, const char* text);
  // Wide text of a raw item; `size` in bytes. 1 on success or when `def`
  // was copied; 0 when `def` does not fit.
  virtual int GetItemWString(const uint32_t* path, uint32_t item, const wchar_t* def, wchar_t* buffer,
                             int size);
  // The environment object named by the path's ids from the third on (the
  // last one found), or null. The path's first id must be that of the root path.
  virtual void* FindEnvObject(const uint32_t* path);
  // Releases everything and frees the library. Returns 1.
  virtual int Uninitialize();
  // Opens the node at `path` with `flags` in a fresh environment of the
  // path's first id; the caller releases the node. Null on failure (logged).
  virtual IVNConfigNode* ReadWriteItem(const uint32_t* path, uint32_t flags);

  // The environment descriptor (eight words) used from now on.
  void SetDescriptor(const uint32_t* words);
  bool IsInitialized() const { return initialized_; }

 private:
  int LoadManager(const char* config_file);
  void CopyDefaultDescriptor();

  char manager_folder_[260] = "";
  ScopedLibrary library_;
  IVNAppMgr* app_mgr_ = nullptr;
  IVNAppEnv* environment_ = nullptr;  // of the last node opened
  uint32_t descriptor_[8] = {};
  bool initialized_ = false;
};

extern CVnCfgManager g_CfgMamanger;

}  // namespace kov
