// Installing, starting, stopping and removing the monitor through the module
// object, with the module's own service names "VnKovGuard" and "GuardHook"
// (removed before and after every test) and the monitor service stand-in.
#include <gtest/gtest.h>

#include <string>

#include "guard_module.h"
#include "guard_test_env.h"
#include "kov/monitor_service_names.h"
#include "monitor_folder.h"
#include "monitor_install.h"
#include "service_control.h"

namespace {

using guard_test::QueryConfig;
using guard_test::ServiceState;

constexpr char kNoHub[] = "kov-test-no-such-hub.dll";

std::string Upper(std::string text) {
  ::CharUpperBuffA(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

// The placeholder driver image in system32\drivers, made for the test when
// the main job has not placed one.
class DriverImage {
 public:
  DriverImage() {
    ::ExpandEnvironmentStringsA(kov::kDriverImagePath, path_, MAX_PATH);
    if (!kov_test::FileExists(path_))
      made_ = kov_test::WriteFileText(path_, "test placeholder, not a driver\r\n");
  }
  ~DriverImage() {
    if (made_) ::DeleteFileA(path_);
  }

 private:
  char path_[MAX_PATH] = {};
  bool made_ = false;
};

class MonitorStartStopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = new kov::CKovGuardModule();
    module_->SetProductFile(guard_test::ServiceProgram().c_str());
  }
  void TearDown() override { module_->Destroy(1); }

  // Registers "VnKovGuard" for the stand-in with test switches.
  void PreinstallMonitor(const std::string& switches) {
    const std::string command_line = "\"" + guard_test::ServiceProgram() + "\" " + switches;
    ASSERT_EQ(1, kov::CmdInstallServiceForce(command_line.c_str(), kov::kMonitorServiceName,
                                             kov::kMonitorDisplayName, SERVICE_WIN32_OWN_PROCESS,
                                             SERVICE_DEMAND_START, kov::kMonitorLoadOrderGroup));
  }

  guard_test::LoggedProduct product_;
  guard_test::ServiceCleanup cleanup_{{kov::kMonitorServiceName, kov::kDriverServiceName}};
  DriverImage driver_image_;
  kov::CKovGuardModule* module_ = nullptr;
};

TEST_F(MonitorStartStopTest, InstallStartStopByControlAndUninstall) {
  EXPECT_EQ(0, module_->InstallAndRestore());
  EXPECT_TRUE(product_.HasLine("pWow64DisableWow64FsRedirection"));
  EXPECT_TRUE(product_.HasLine("++++++InstallDriver Begin!"));
  EXPECT_TRUE(product_.HasLine("++++++InstallDriver: GuardHook.sys End! Ret = 1"));
  EXPECT_TRUE(product_.HasLine("++++++CmdInstallService: Kovguardd.exe End! Ret = 1"));

  const guard_test::ServiceConfig driver = QueryConfig(kov::kDriverServiceName);
  ASSERT_TRUE(driver.exists);
  EXPECT_EQ(static_cast<DWORD>(SERVICE_KERNEL_DRIVER), driver.type);
  EXPECT_EQ(static_cast<DWORD>(SERVICE_SYSTEM_START), driver.start_type);
  EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), ServiceState(kov::kDriverServiceName))
      << "a new driver waits";

  const guard_test::ServiceConfig monitor = QueryConfig(kov::kMonitorServiceName);
  ASSERT_TRUE(monitor.exists);
  EXPECT_EQ(static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS), monitor.type);
  EXPECT_EQ(static_cast<DWORD>(SERVICE_AUTO_START), monitor.start_type);
  EXPECT_EQ("\"" + Upper(guard_test::BinDir()) + "\\Kovguardd.exe\"", monitor.command_line);
  EXPECT_EQ("TDI", monitor.group);
  EXPECT_EQ(kov::kMonitorDisplayName, monitor.display_name);

  // The service comes up at once: no installation, status untouched.
  const DWORD start = ::GetTickCount();
  EXPECT_EQ(0, module_->ModuleStart(0));
  EXPECT_LT(::GetTickCount() - start, 10000u);
  EXPECT_TRUE(product_.HasLine("ModuleStart..end"));
  EXPECT_EQ(1, product_.CountLines("++++++InstallDriver Begin!"));
  EXPECT_EQ(1u, module_->Status()[0]);
  EXPECT_EQ(1, kov::IsMonitorRunning(true));
  EXPECT_TRUE(product_.HasLine("Kovguardd: service VnKovGuard starting, start argument UPDATE"));

  // Without a hub the stop goes by control 130.
  kov::StopMonitor(kNoHub, true, true);
  EXPECT_EQ(0, kov::IsMonitorRunning(true));
  EXPECT_TRUE(product_.HasLine("Kovguardd: stop requested by control 130"));
  EXPECT_TRUE(guard_test::WaitForServiceState(kov::kMonitorServiceName, SERVICE_STOPPED, 5000));

  EXPECT_EQ(0, module_->Uninstall());
  for (const char* line :
       {"------RemoveService Begin!", "------CmdStopService: Kovguardd.exe End! Ret = 1",
        "------CmdRemoveService: Kovguardd.exe End! Ret = 1", "------CmdStopService: GuardHook End! Ret = 1",
        "------UnInstallDriver: GuardHook End! Ret = 1"})
    EXPECT_TRUE(product_.HasLine(line)) << line;
  EXPECT_FALSE(QueryConfig(kov::kMonitorServiceName).exists);
  EXPECT_FALSE(QueryConfig(kov::kDriverServiceName).exists);
}

TEST_F(MonitorStartStopTest, StopOfStoppedMonitorInstallsIt) {
  kov::StopMonitor(kNoHub, true, true);
  EXPECT_TRUE(QueryConfig(kov::kMonitorServiceName).exists);
  EXPECT_TRUE(QueryConfig(kov::kDriverServiceName).exists);
  EXPECT_EQ(0, product_.CountLines("Kovguardd: stop requested"));
}

TEST_F(MonitorStartStopTest, UninstallKeepsMonitorThatDoesNotStop) {
  PreinstallMonitor("--start-pending-ms=4000");
  ASSERT_EQ(1, kov::CmdStartService(kov::kMonitorServiceName));
  ASSERT_TRUE(guard_test::WaitForServiceState(kov::kMonitorServiceName, SERVICE_START_PENDING, 3000));
  EXPECT_EQ(0, module_->Uninstall());
  EXPECT_TRUE(product_.HasLine("------CmdStopService: Kovguardd.exe End! Ret = 0"));
  EXPECT_TRUE(product_.HasLine("------CmdRemoveService: Kovguardd.exe End! Ret = 0"));
  EXPECT_TRUE(QueryConfig(kov::kMonitorServiceName).exists);
  // No driver was installed: both driver steps fail and are logged.
  EXPECT_TRUE(product_.HasLine("------UnInstallDriver: GuardHook End! Ret = 0"));
}

TEST_F(MonitorStartStopTest, ModuleStopUsesHubMessage110) {
  if (!kov_test::FileExists(guard_test::BinDir() + "\\CommHub.dll")) GTEST_SKIP() << "CommHub.dll not built";
  module_->InstallAndRestore();
  module_->ModuleStart(0);
  ASSERT_EQ(1, kov::IsMonitorRunning(true));
  ASSERT_TRUE(guard_test::WaitForServiceState(kov::kMonitorServiceName, SERVICE_RUNNING, 5000));
  EXPECT_EQ(0, module_->ModuleStop());
  EXPECT_EQ(0, kov::IsMonitorRunning(true));
  EXPECT_TRUE(product_.HasLine("Kovguardd: hub message 110 (stop)"));
  EXPECT_TRUE(product_.HasLine("Kovguardd: stop requested by hub message 110"));
  EXPECT_EQ(0, product_.CountLines("Kovguardd: stop requested by control 130"));
}

// The one run of the real 30-try limit: the service runs but never shows its
// mutexes, so the module installs driver and service and starts again (which
// fails: the first instance still runs).
TEST_F(MonitorStartStopTest, StartWithoutMutexesInstallsAndRetries) {
  PreinstallMonitor("--no-mutex");
  const DWORD start = ::GetTickCount();
  EXPECT_EQ(0, module_->ModuleStart(0));
  const DWORD elapsed = ::GetTickCount() - start;
  EXPECT_GE(elapsed, 30000u);
  EXPECT_LT(elapsed, 45000u);
  EXPECT_EQ(31, product_.CountLines("ServiceRunning 0") / 2) << "30 tries and the final test";
  EXPECT_TRUE(product_.HasLine("++++++InstallDriver: GuardHook.sys End! Ret = 1"));
  EXPECT_TRUE(QueryConfig(kov::kDriverServiceName).exists);
  // Restart: the start fails (already running), the service is registered
  // again for the program path, and the second start fails too.
  EXPECT_EQ(2, product_.CountLines("CmdStartService StartService ERR,LastErr = 1056"));
  EXPECT_EQ("\"" + guard_test::ServiceProgram() + "\"", QueryConfig(kov::kMonitorServiceName).command_line);
  EXPECT_EQ(0u, module_->Status()[0]);
}

}  // namespace
