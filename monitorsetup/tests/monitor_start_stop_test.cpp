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
  guard_test::PendingHold hold("Global\\KovGuardTestStartHold");
  PreinstallMonitor("--start-pending-event=" + hold.Name());
  ASSERT_EQ(1, kov::CmdStartService(kov::kMonitorServiceName));
  ASSERT_TRUE(guard_test::WaitForServiceState(kov::kMonitorServiceName, SERVICE_START_PENDING, 10000));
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

// The hub is there but the monitor never joined it: message 110 reaches
// nobody, so the stop goes by control 130 at once instead of waiting out the
// 60 tries.
TEST_F(MonitorStartStopTest, ModuleStopFallsBackToControlWhenMonitorNotOnHub) {
  if (!kov_test::FileExists(guard_test::BinDir() + "\\CommHub.dll")) GTEST_SKIP() << "CommHub.dll not built";
  PreinstallMonitor("--no-hub");
  ASSERT_EQ(1, kov::CmdStartService(kov::kMonitorServiceName));
  ASSERT_TRUE(guard_test::WaitForServiceState(kov::kMonitorServiceName, SERVICE_RUNNING, 10000));
  ASSERT_TRUE(product_.HasLine("Kovguardd: test mode, not joining the communication hub"));
  ASSERT_EQ(1, kov::IsMonitorRunning(true));

  guard_test::CountedWaits waits(true);
  EXPECT_EQ(0, module_->ModuleStop());
  EXPECT_EQ(0, kov::IsMonitorRunning(true));
  EXPECT_TRUE(product_.HasLine("Kovguardd: stop requested by control 130"));
  EXPECT_LT(waits.Count(1000), 60) << "stopped before the wait limit";
}

// The try limits of start and stop, counted with waits that return at once:
// the monitor service stays stop-pending (held on an event, mutexes kept) or
// never shows its mutexes, so every loop runs to its limit.
TEST_F(MonitorStartStopTest, TryLimitsOfStartAndStop) {
  const std::string driver_image = "%TEMP%\\kov-guard-limit-driver.sys";
  char expanded[MAX_PATH] = {};
  ::ExpandEnvironmentStringsA(driver_image.c_str(), expanded, MAX_PATH);
  ASSERT_TRUE(kov_test::WriteFileText(expanded, "placeholder"));
  const struct {
    const char* what;
    bool stop_pending;  // else: running without mutexes
    void (*call)(kov::CKovGuardModule* module, const char* image);
    int one_second_waits;
    const char* line;  // the line that marks the limit
  } cases[] = {
      {"stop by control: 31 waits", true,
       [](kov::CKovGuardModule*, const char*) { kov::CmdStopService(kov::kMonitorServiceName, 130); }, 31,
       "!!!CKovGuardService::CmdStopService(VnKovGuard) Fail!"},
      {"driver reconfiguration: the first wait and 4 more", true,
       [](kov::CKovGuardModule*, const char* image) {
         kov::InstallDriver(image, kov::kMonitorServiceName, SERVICE_DEMAND_START, nullptr, nullptr);
       },
       5, "!!!CKovGuardService::InstallDriver() Stop service:VnKovGuard Fail!"},
      {"module stop: 31 waits of the control, then 60 for the mutexes", true,
       [](kov::CKovGuardModule*, const char*) { kov::StopMonitor(kNoHub, true, true); }, 31 + 60,
       "!!!CKovGuardService::CmdStopService(VnKovGuard) Fail!"},
      {"module start: 30 tries", false,
       [](kov::CKovGuardModule* module, const char*) { module->ModuleStart(0); }, 30, "ModuleStart..end"},
  };
  for (const auto& c : cases) {
    guard_test::RemoveServiceNow(kov::kMonitorServiceName);
    guard_test::PendingHold hold("Global\\KovGuardTestStopHold");
    PreinstallMonitor(c.stop_pending ? "--stop-pending-event=" + hold.Name() : std::string("--no-mutex"));
    if (c.stop_pending) {
      ASSERT_EQ(1, kov::CmdStartService(kov::kMonitorServiceName)) << c.what;
      ASSERT_TRUE(guard_test::WaitForServiceState(kov::kMonitorServiceName, SERVICE_RUNNING, 10000))
          << c.what;
      ASSERT_EQ(1, kov::IsMonitorRunning(true)) << c.what;
    }
    const int lines_before = product_.CountLines(c.line);
    {
      guard_test::CountedWaits waits(false);
      c.call(module_, driver_image.c_str());
      EXPECT_EQ(c.one_second_waits, waits.Count(1000)) << c.what;
    }
    EXPECT_EQ(lines_before + 1, product_.CountLines(c.line)) << c.what;
    if (c.stop_pending) {
      EXPECT_EQ(1, kov::IsMonitorRunning(true)) << c.what << ": mutexes kept while stop-pending";
      EXPECT_EQ(static_cast<DWORD>(SERVICE_STOP_PENDING), ServiceState(kov::kMonitorServiceName)) << c.what;
      hold.Release();
      EXPECT_TRUE(guard_test::WaitForServiceState(kov::kMonitorServiceName, SERVICE_STOPPED, 10000))
          << c.what;
    }
  }
  ::DeleteFileA(expanded);
}

// The service runs but never shows its mutexes: after the 30 tries the
// module installs driver and service and starts once more. That start fails
// only because the service already runs (1056): the registration that
// InstallMonitor made stays, and no second start follows.
TEST_F(MonitorStartStopTest, StartWithoutMutexesInstallsAndKeepsRegistration) {
  PreinstallMonitor("--no-mutex");
  const int installs = product_.CountLines("CmdInstallServiceForce OK!");
  guard_test::CountedWaits waits(false);
  EXPECT_EQ(0, module_->ModuleStart(0));
  EXPECT_EQ(30, waits.Count(1000));
  EXPECT_EQ(31, product_.CountLines("ServiceRunning 0") / 2) << "30 tries and the final test";
  EXPECT_TRUE(product_.HasLine("++++++InstallDriver: GuardHook.sys End! Ret = 1"));
  EXPECT_TRUE(QueryConfig(kov::kDriverServiceName).exists);
  EXPECT_EQ(1, product_.CountLines("CmdStartService StartService ERR,LastErr = 1056"));
  EXPECT_EQ("\"" + Upper(guard_test::BinDir()) + "\\Kovguardd.exe\"",
            QueryConfig(kov::kMonitorServiceName).command_line);
  EXPECT_EQ(installs + 1, product_.CountLines("CmdInstallServiceForce OK!")) << "InstallMonitor's only";
  EXPECT_EQ(0u, module_->Status()[0]);
}

// Without a path naming the monitor program nothing may be registered with
// an empty command line ("" would name a file in the root of the drive).
TEST_F(MonitorStartStopTest, RestartNeverRegistersAnEmptyCommandLine) {
  for (const char* path : {static_cast<const char*>(nullptr), ""}) {
    guard_test::RemoveServiceNow(kov::kMonitorServiceName);
    EXPECT_EQ(0, kov::RestartMonitorService(path));
    EXPECT_FALSE(QueryConfig(kov::kMonitorServiceName).exists) << (path ? "empty path" : "null path");
  }
  EXPECT_EQ(2, product_.CountLines("RestartMonitorService: no monitor program path"));
}

// Without a monitor folder, install, upgrade and restore refuse and say so,
// instead of working in the root of the current drive.
TEST_F(MonitorStartStopTest, NoMonitorFolderRefusesInstallUpgradeRestore) {
  kov::SetMonitorFolder("");
  ASSERT_TRUE(kov_test::WriteFileText(product_.Folders().DataFile("VnUser.db"), "live user"));
  ASSERT_TRUE(kov_test::WriteFileText(product_.Folders().DataFile("VnUser.db1"), "shipped user"));
  const struct {
    const char* what;
    void (*call)(kov::CKovGuardModule* module);
    const char* line;
  } cases[] = {
      {"install", [](kov::CKovGuardModule* m) { m->InstallAndRestore(); },
       "InstallMonitor: no monitor folder set"},
      {"restore", [](kov::CKovGuardModule* m) { m->InstallAndRestore(); },
       "RestoreRuleDatabases: no monitor folder set"},
      {"upgrade", [](kov::CKovGuardModule* m) { m->UpgradeRuleDatabases(); },
       "UpgradeRuleDatabases: no monitor folder set"},
      {"stop of a stopped monitor (installs it)",
       [](kov::CKovGuardModule*) { kov::StopMonitor(kNoHub, true, true); },
       "InstallMonitor: no monitor folder set"},
  };
  for (const auto& c : cases) {
    const int before = product_.CountLines(c.line);
    c.call(module_);
    EXPECT_EQ(before + 1, product_.CountLines(c.line)) << c.what;
    EXPECT_FALSE(QueryConfig(kov::kMonitorServiceName).exists) << c.what;
    EXPECT_FALSE(QueryConfig(kov::kDriverServiceName).exists) << c.what;
    EXPECT_EQ("live user", kov_test::ReadFileText(product_.Folders().DataFile("VnUser.db"))) << c.what;
  }
}

}  // namespace
