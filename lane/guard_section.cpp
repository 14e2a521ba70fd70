// KovGuard.dll through the module host's sequence, with the real monitor
// service Kovguardd.exe: set the product file, install and restore, start,
// upgrade the rule databases, stop (hub message 110), uninstall. The exports
// are called as cdecl functions and the module object's operations as member
// calls, the way a host built with the usual compiler defaults calls them.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "fs_redirection.h"
#include "guard_test_env.h"
#include "kov/guard_module.h"
#include "kov/library_export.h"
#include "kov/monitor_service_names.h"
#include "kov/mutex_probe.h"
#include "kov/policy_common.h"
#include "kov/win_handles.h"
#include "lane_wait.h"

namespace lane {
namespace {

bool MonitorRunning() {
  return kov::NamedMutexExists(kov::kRunningMutexGlobal1) && kov::NamedMutexExists(kov::kRunningMutexGlobal2);
}
bool MonitorGone() {
  return !kov::NamedMutexExists(kov::kRunningMutexGlobal1) &&
         !kov::NamedMutexExists(kov::kRunningMutexGlobal2);
}

// The database version of a store, read through KovPolicy.dll; -2 when it
// cannot be opened.
int StoreVersion(int type) {
  kov::ScopedLibrary library(::LoadLibraryA("KovPolicy.dll"));
  auto create = kov::GetExport<kov::CreateKovPolicyInterfaceProc>(library.Get(), "CreateKovPolicyInterface");
  kov::RuleStore* store = create ? create(type) : nullptr;
  if (!store) return -2;
  const int version = store->OpenDatabase() ? store->GetVersion() : -2;
  store->Release();
  return version;
}

// The driver image the module registers (never started) in the real system32
// folder: a labelled placeholder, made for the run when none is there.
class DriverPlaceholder {
 public:
  DriverPlaceholder() {
    kov::ScopedFsRedirectionOff redirection_off;
    ::ExpandEnvironmentStringsA(kov::kDriverImagePath, path_, MAX_PATH);
    if (!kov_test::FileExists(path_))
      made_ = kov_test::WriteFileText(path_, "placeholder of the GuardHook driver for the i686 lane\r\n");
  }
  ~DriverPlaceholder() {
    kov::ScopedFsRedirectionOff redirection_off;
    if (made_) ::DeleteFileA(path_);
  }

 private:
  char path_[MAX_PATH] = {};
  bool made_ = false;
};

// "LastVer" of an upgrade file beside the lane.
int UpgradeTarget(const char* file) {
  const std::string path = guard_test::BinDir() + "\\" + file;
  return static_cast<int>(::GetPrivateProfileIntA("INFO", "LastVer", -1, path.c_str()));
}

TEST(LaneGuard, ModuleHostSequenceWithTheMonitorService) {
  guard_test::LoggedProduct product;
  DriverPlaceholder driver;
  guard_test::ServiceCleanup cleanup({kov::kMonitorServiceName, kov::kDriverServiceName});
  ASSERT_TRUE(::CopyFileA((guard_test::BinDir() + "\\VnUser.db1").c_str(),
                          product.Folders().DataFile("VnUser.db1").c_str(), FALSE));

  kov::ScopedLibrary library(::LoadLibraryA(kov::kGuardModuleLibrary));
  ASSERT_TRUE(library);
  auto query = kov::GetExport<kov::QueryModuleObjProc>(library.Get(), kov::kQueryModuleObjExport);
  auto release = kov::GetExport<kov::ReleaseObjProc>(library.Get(), kov::kReleaseObjExport);
  ASSERT_TRUE(query && release);
  EXPECT_EQ(1, release(nullptr));
  kov::IGuardModule* module = query();
  ASSERT_NE(nullptr, module);

  const std::string program = guard_test::ServiceProgram();
  EXPECT_EQ(0, module->SetProductFile(program.c_str()));

  EXPECT_EQ(0, module->InstallAndRestore());
  EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), guard_test::ServiceState(kov::kMonitorServiceName));
  EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), guard_test::ServiceState(kov::kDriverServiceName));
  const guard_test::ServiceConfig config = guard_test::QueryConfig(kov::kMonitorServiceName);
  EXPECT_EQ(0, _stricmp(("\"" + program + "\"").c_str(), config.command_line.c_str())) << config.command_line;
  const int monitor_target = UpgradeTarget("UpVnMon.dat");
  const int user_target = UpgradeTarget("UpVnUser.dat");
  const int restored_monitor = StoreVersion(kov::kMonitorRuleStoreType);
  const int restored_user = StoreVersion(kov::kUserRuleStoreType);
  EXPECT_GE(restored_monitor, 0) << "the shipped VnMon.db1 was restored";
  EXPECT_LT(restored_monitor, monitor_target);
  EXPECT_GE(restored_user, 0) << "the shipped VnUser.db1 was restored";
  EXPECT_LT(restored_user, user_target);

  EXPECT_EQ(0, module->ModuleStart(0));
  // A 32-bit service starts slowly under emulation; the module's own wait
  // may end before it is up.
  EXPECT_TRUE(WaitUntil(MonitorRunning, WaitLimitMs())) << "the monitor's running mutexes";
  EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), guard_test::ServiceState(kov::kMonitorServiceName));

  EXPECT_EQ(0, module->UpgradeRuleDatabases());
  EXPECT_EQ(monitor_target, StoreVersion(kov::kMonitorRuleStoreType));
  EXPECT_EQ(user_target, StoreVersion(kov::kUserRuleStoreType));

  EXPECT_EQ(0, module->ModuleStop());
  EXPECT_TRUE(WaitUntil(MonitorGone, WaitLimitMs())) << "the running mutexes are gone";
  EXPECT_TRUE(guard_test::WaitForServiceState(kov::kMonitorServiceName, SERVICE_STOPPED, WaitLimitMs()));
  EXPECT_TRUE(product.HasLine("stop requested by hub message 110")) << product.LogText();

  EXPECT_EQ(0, module->Uninstall());
  EXPECT_EQ(0u, guard_test::ServiceState(kov::kMonitorServiceName));
  EXPECT_EQ(0u, guard_test::ServiceState(kov::kDriverServiceName));
  EXPECT_EQ(1, release(module));
}

}  // namespace
}  // namespace lane
