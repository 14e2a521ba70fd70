// Loading the application manager: the steps that the full configuration
// client (CVnConfigBase) and the item reader (g_CfgMamanger) share.
#pragma once

#include <string>

#include "kov/appmgr.h"
#include "kov/win_handles.h"

namespace kov {

// Failures of LoadAppManager, also the clients' own failure codes.
enum AppManagerLoadResult {
  kLoadOk = 0,
  kLoadNoModule = -1,     // library, export "_GetVNModule@0" or module object missing
  kLoadNoObject = -2,     // CreateObject(VNID_VNAppMgr) failed
  kLoadNoInterface = -3,  // QueryInterface(VNIID_IVNAppMgr) failed
};

// Loads "<folder>\VNAPPMGR.DLL" (from the host program's folder for a null or
// empty folder, LoadHostLibrary)
// into `library` (any library loaded there before is freed first) and hands
// out its IVNAppMgr. Returns kLoadOk or a failure; *call_result (optional)
// is the result of the call that failed.
int LoadAppManager(const char* folder, ScopedLibrary* library, IVNAppMgr** app_mgr, int* call_result);

// The data folder of `product` (with its trailing "\") followed by
// "VnConfig.cfg"; the bare "VnConfig.cfg" when the product has no data folder.
std::string ProductConfigFile(const char* product);

// "VnConfig.cfg" in the folder of the running program.
std::string ProgramConfigFile();

constexpr char kConfigFileName[] = "VnConfig.cfg";

}  // namespace kov
