/*
 * Builds the chain of objects needed for scanning and hands out its last link, the scan middle
 * layer. Open loads the application manager, creates the scan client, sets the configuration file,
 * creates the environment, attaches the client to it and only then asks for the middle layer. A
 * failing step names itself in `why` and undoes the earlier ones through Close.
 */
#include "kov/scan_session.h"

#include "kov/app_manager_loader.h"

namespace kov {
namespace {

// Clearing the pointer lets Close run repeatedly and on a half-built session.
template <class T>
void ReleaseOnce(T** object) {
  if (*object) (*object)->Release();
  *object = nullptr;
}

}  // namespace

IVNScanMiddle* ScanSession::Open(const char* folder, const std::string& config_file, uint32_t application,
                                 std::string* why) {
  Close();
  auto fail = [&](const std::string& step) -> IVNScanMiddle* {
    if (why) *why = step;
    Close();
    return nullptr;
  };
  if (LoadAppManager(folder, &library_, &app_mgr_, nullptr) != kLoadOk) return fail("loading VNAPPMGR.DLL");
  auto get_module = reinterpret_cast<GetVNModuleFn>(
      reinterpret_cast<void*>(GetProcAddress(library_.Get(), kAppMgrModuleExport)));
  IVNModule* module = get_module ? get_module() : nullptr;
  IVNObject* created = nullptr;
  if (!module || module->CreateObject(VNID_ScanClient, nullptr, &created) != kCfgOk || !created)
    return fail("creating the scan client");
  void* client = nullptr;
  created->QueryInterface(VNIID_IVNScanClient, &client);
  // QueryInterface gave `client` its own reference, so the first one is dropped here.
  created->Release();
  client_ = static_cast<IVNObject*>(client);
  if (!client_) return fail("the scan client's interface");
  if (app_mgr_->SetConfigFile(config_file.c_str()) != kCfgOk) return fail("opening " + config_file);
  const uint32_t descriptor[4] = {kSuiteApplication, kSuiteApplication, kSuiteApplication, application};
  if (app_mgr_->CreateAppEnv(&env_, application, 0, descriptor) != kCfgOk || !env_)
    return fail("creating the application environment");
  VNClientPair pair = {1, static_cast<IVNScanClient*>(client_)};
  if (env_->AttachClient(&pair) != kCfgOk) return fail("attaching the scan client");
  uintptr_t handle = env_->GetObjectHandle(kEnvScanEngineHandle, 0);
  IVNObject* middle = nullptr;
  if (!handle || env_->CreateEnvObject(kEnvScanMiddleLayer, handle, &middle) != kCfgOk || !middle)
    return fail("creating the scan middle layer");
  middle_ = static_cast<IVNScanMiddle*>(middle);
  // The session keeps the reference; Close releases it, so the pointer is valid only until then.
  return middle_;
}

void ScanSession::Close() {
  ReleaseOnce(&middle_);
  ReleaseOnce(&env_);
  ReleaseOnce(&client_);
  ReleaseOnce(&app_mgr_);
  // The library goes last, because the Release calls above still run code inside it.
  library_.Reset();
}

}  // namespace kov
