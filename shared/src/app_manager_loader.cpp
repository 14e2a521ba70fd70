/*
 * Loads the application manager library and obtains its IVNAppMgr interface in three steps:
 * module, object, interface. Each step has its own load code, so the caller can tell where it
 * stopped. It also builds the configuration file paths.
 */
#include "kov/app_manager_loader.h"

#include <windows.h>

#include "kov/library_load.h"
#include "kov/paths.h"
#include "kov/program_folder.h"

namespace kov {

int LoadAppManager(const char* folder, ScopedLibrary* library, IVNAppMgr** app_mgr, int* call_result) {
  int ignored = 0;
  int& result = call_result ? *call_result : ignored;
  result = 0;
  *app_mgr = nullptr;
  // The argument below is evaluated before Reset closes anything, so the old library must be
  // dropped here first.
  library->Reset();
  library->Reset(folder && *folder ? LoadSuiteLibrary(folder, kAppMgrLibrary)
                                   : LoadHostLibrary(kAppMgrLibrary));
  if (!*library) return kLoadNoModule;
  auto get_module = reinterpret_cast<GetVNModuleFn>(
      reinterpret_cast<void*>(GetProcAddress(library->Get(), kAppMgrModuleExport)));
  IVNModule* module = get_module ? get_module() : nullptr;
  if (!module) return kLoadNoModule;

  IVNObject* created = nullptr;
  result = module->CreateObject(VNID_VNAppMgr, nullptr, &created);
  if (!created) return kLoadNoObject;
  void* app_mgr_interface = nullptr;
  result = created->QueryInterface(VNIID_IVNAppMgr, &app_mgr_interface);
  // The queried interface holds its own reference, so the creation reference goes whether or not
  // the query succeeded.
  created->Release();
  if (!app_mgr_interface) return kLoadNoInterface;
  *app_mgr = static_cast<IVNAppMgr*>(app_mgr_interface);
  result = 0;
  return kLoadOk;
}

std::string ProductConfigFile(const char* product) {
  char folder[MAX_PATH] = "";
  // The folder must come back ending in a separator, since none is added.
  GetDataPath(sizeof(folder), product, folder);
  return std::string(folder) + kConfigFileName;
}

std::string ProgramConfigFile() {
  const std::string folder = ProgramFolder();
  return (folder.empty() ? folder : folder + "\\") + kConfigFileName;
}

}  // namespace kov
