// A scan middle layer obtained the way the scanning modules obtain it:
// VNAPPMGR.DLL, a scan client, an application environment over the given
// configuration file, GetObjectHandle(0x4018) and CreateEnvObject(0x4001).
// Everything is released in reverse order when the session goes.
#pragma once

#include <string>

#include "kov/appmgr.h"
#include "kov/win_handles.h"

namespace kov {

class ScanSession {
 public:
  ScanSession() = default;
  ~ScanSession() { Close(); }
  ScanSession(const ScanSession&) = delete;
  ScanSession& operator=(const ScanSession&) = delete;

  // `folder` of VNAPPMGR.DLL (null: found by the bare name). Returns the
  // middle layer, or null with *why (optional) naming the failed step.
  IVNScanMiddle* Open(const char* folder, const std::string& config_file, uint32_t application,
                      std::string* why);
  IVNScanMiddle* Middle() const { return middle_; }
  // The application environment (its configuration root), or null.
  IVNAppEnv* Environment() const { return env_; }
  void Close();

 private:
  ScopedLibrary library_;
  IVNAppMgr* app_mgr_ = nullptr;
  IVNObject* client_ = nullptr;
  IVNAppEnv* env_ = nullptr;
  IVNScanMiddle* middle_ = nullptr;
};

}  // namespace kov
