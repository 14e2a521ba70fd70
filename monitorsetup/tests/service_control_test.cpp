// The service helpers against the real service control manager, with test
// services of their own names running the monitor service stand-in.
#include "service_control.h"

#include <gtest/gtest.h>

#include "guard_module.h"
#include "guard_test_env.h"
#include "kov/monitor_service_names.h"
#include "kov/mutex_probe.h"

namespace {

using guard_test::QueryConfig;
using guard_test::ServiceState;

// Both names are machine-wide in the service control manager and shared by the tests below, so
// each test needs the services to be absent when it starts, and two runs on one machine at the
// same time would collide.
constexpr char kTestService[] = "KovGuardTestSvc";
constexpr char kTestDriver[] = "KovGuardTestDrv";

// The quotes keep a space in the path from ending the program name when the command line is
// parsed; switches go outside them. The path C:\a b\x.exe with the switch --s gives "C:\a b\x.exe"
// --s.
std::string Quoted(const std::string& path, const std::string& switches = "") {
  return "\"" + path + "\"" + (switches.empty() ? "" : " " + switches);
}

// The service is new in the tests that call this, so demand start is kept and nothing runs until
// CmdStartService. The result is passed on unchanged, and callers must assert 1 before they go
// further.
int InstallTestService(const std::string& switches = "") {
  return kov::CmdInstallServiceForce(Quoted(guard_test::ServiceProgram(), switches).c_str(), kTestService,
                                     "Kov guard test service", SERVICE_WIN32_OWN_PROCESS,
                                     SERVICE_DEMAND_START, "TDI");
}

class ServiceControlTest : public ::testing::Test {
 protected:
  // Declared before cleanup_, so it is built first and destroyed last: the services are cleaned up
  // while the log and product setup still exist.
  guard_test::LoggedProduct product_;
  guard_test::ServiceCleanup cleanup_{{kTestService, kTestDriver}};
};

TEST_F(ServiceControlTest, InstallCreatesThenReconfigures) {
  ASSERT_EQ(1, kov::CmdInstallServiceForce("\"C:\\first\\Kovguardd.exe\"", kTestService, "First name",
                                           SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, "GroupA"));
  // The settings are read back from the service control manager, because the return value alone
  // does not show which of them were stored.
  guard_test::ServiceConfig config = QueryConfig(kTestService);
  ASSERT_TRUE(config.exists);
  EXPECT_EQ(static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS), config.type);
  EXPECT_EQ(static_cast<DWORD>(SERVICE_DEMAND_START), config.start_type);
  EXPECT_EQ("\"C:\\first\\Kovguardd.exe\"", config.command_line);
  EXPECT_EQ("GroupA", config.group);
  EXPECT_EQ("", config.dependencies);
  // The first install must take the create path, so the line of the change path is still at 0. The
  // counts add up over the test: after the second install they are 1 and 2.
  EXPECT_EQ(0, product_.CountLines("CmdInstallServiceForce chageconfig"));
  EXPECT_EQ(1, product_.CountLines("CmdInstallServiceForce OK!"));

  // Over the existing service: a new command line, group and display name,
  // automatic start whatever was asked, the type kept.
  ASSERT_EQ(1, kov::CmdInstallServiceForce("\"C:\\second\\Kovguardd.exe\"", kTestService, "Second name",
                                           SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS,
                                           SERVICE_DEMAND_START, "TDI"));
  config = QueryConfig(kTestService);
  // The second call asked for type 0x110 (own process plus interactive) and start type 3, yet 0x10
  // and 2 are read back.
  EXPECT_EQ(static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS), config.type);
  EXPECT_EQ(static_cast<DWORD>(SERVICE_AUTO_START), config.start_type);
  EXPECT_EQ("\"C:\\second\\Kovguardd.exe\"", config.command_line);
  EXPECT_EQ("TDI", config.group);
  EXPECT_EQ("Second name", config.display_name);
  EXPECT_EQ("", config.dependencies);
  EXPECT_EQ(1, product_.CountLines("CmdInstallServiceForce chageconfig"));
  EXPECT_EQ(2, product_.CountLines("CmdInstallServiceForce OK!"));

  // The service was never started, so deletion need not wait for a process to end and the entry
  // can be gone at the very next query.
  EXPECT_EQ(1, kov::CmdRemoveService(kTestService));
  EXPECT_FALSE(QueryConfig(kTestService).exists);
}

TEST_F(ServiceControlTest, MissingServiceFailsWithLoggedError) {
  // The lambdas capture nothing, so they convert to plain function pointers; kTestService needs no
  // capture because it is a namespace constant. Error 1060 means that the service does not exist.
  const struct {
    const char* what;
    int (*call)();
    const char* line;
  } cases[] = {
      {"start", [] { return kov::CmdStartService(kTestService); },
       "CmdStartService OpenService ERR,LastErr = 1060"},
      {"stop", [] { return kov::CmdStopService(kTestService, 130); },
       "CmdStopService OpenService ERR,LastErr = 1060"},
      {"remove", [] { return kov::CmdRemoveService(kTestService); },
       "CmdRemoveService OpenService ERR,LastErr = 1060"},
      {"driver removal", [] { return kov::UnInstallDriver(kTestService); },
       "CmdRemoveService OpenService ERR,LastErr = 1060"},
  };
  for (const auto& c : cases) {
    // Removal and driver removal log the same line, so a fixed count of 1 would fail for the last
    // case: it starts at 1 and must end at 2.
    const int before = product_.CountLines(c.line);
    EXPECT_EQ(0, c.call()) << c.what;
    EXPECT_EQ(before + 1, product_.CountLines(c.line)) << c.what;
  }
}

// Start with "UPDATE", the running mutexes, stop by control 130 and by the
// stop control, and a second stop of a stopped service.
TEST_F(ServiceControlTest, StartAndStopByEitherControl) {
  // One installation serves both rounds, so the second round also shows that a service stopped by
  // the first control can be started again.
  ASSERT_EQ(1, InstallTestService());
  const struct {
    const char* what;
    DWORD control;
    const char* service_line;
  } cases[] = {
      {"control 130", kov::kMonitorStopControl, "Kovguardd: stop requested by control 130"},
      {"stop control", SERVICE_CONTROL_STOP, "Kovguardd: stop requested by service control STOP"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(1, kov::CmdStartService(kTestService)) << c.what;
    // The mutexes are checked after this wait of at most 10000 ms, because they are signs of a
    // service that has finished starting.
    ASSERT_TRUE(guard_test::WaitForServiceState(kTestService, SERVICE_RUNNING, 10000)) << c.what;
    EXPECT_EQ(1, kov::IsMonitorRunning(true)) << c.what;
    EXPECT_TRUE(kov::NamedMutexExists(kov::kRunningMutexGlobal1)) << c.what;
    EXPECT_TRUE(kov::NamedMutexExists(kov::kRunningMutexGlobal2)) << c.what;

    EXPECT_EQ(1, kov::CmdStopService(kTestService, c.control)) << c.what;
    // The state is read without another wait, so CmdStopService has to return 1 no earlier than
    // the moment the service has really stopped.
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), ServiceState(kTestService)) << c.what;
    EXPECT_EQ(0, kov::IsMonitorRunning(true)) << c.what;
    // The two controls log different lines, so a count of 1 in each round proves which control
    // reached the service.
    EXPECT_EQ(1, product_.CountLines(c.service_line)) << c.what;
  }
  // One start line per round: the count of 2 shows that CmdStartService passed the UPDATE argument
  // both times.
  EXPECT_EQ(2, product_.CountLines("Kovguardd: service KovGuardTestSvc starting, start argument UPDATE"));

  // Already stopped: success, and no control reaches anyone.
  const int stop_lines = product_.CountLines("Kovguardd: stop requested");
  // The rounds above have left stop lines in the log, so the check compares with the count taken
  // just before this call and not with 0.
  EXPECT_EQ(1, kov::CmdStopService(kTestService, kov::kMonitorStopControl));
  EXPECT_EQ(stop_lines, product_.CountLines("Kovguardd: stop requested"));
}

TEST_F(ServiceControlTest, StopOfStartPendingServiceFails) {
  guard_test::PendingHold hold("Global\\KovGuardTestStartHold");
  ASSERT_EQ(1, InstallTestService("--start-pending-event=" + hold.Name()));
  // A result of 1 means that the start was accepted, not that the service runs: here it stays in
  // START_PENDING until the hold is released.
  ASSERT_EQ(1, kov::CmdStartService(kTestService));
  ASSERT_TRUE(guard_test::WaitForServiceState(kTestService, SERVICE_START_PENDING, 10000));
  // While the start is pending the stop must fail and the service must log no stop request.
  EXPECT_EQ(0, kov::CmdStopService(kTestService, kov::kMonitorStopControl));
  EXPECT_EQ(0, product_.CountLines("Kovguardd: stop requested"));
  EXPECT_EQ(0, kov::CmdStartService(kTestService)) << "a second start of a started service fails";
  // The last error has to survive the logging inside CmdStartService, and it must be read here
  // before another API call replaces it. Its value is the 1056 in the log line below.
  EXPECT_EQ(static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING), ::GetLastError())
      << "the caller still sees why after the log line";
  EXPECT_EQ(1, product_.CountLines("CmdStartService StartService ERR,LastErr = 1056"));
  EXPECT_EQ(static_cast<DWORD>(SERVICE_START_PENDING), ServiceState(kTestService)) << "held on the event";
  // Without the release the service would stay pending, a state in which a stop has just been
  // refused, and the cleanup would meet it like that.
  hold.Release();
  EXPECT_TRUE(guard_test::WaitForServiceState(kTestService, SERVICE_RUNNING, 10000));
}

TEST_F(ServiceControlTest, DriverNeedsItsImageFile) {
  // Missing image: logged with the path as given, nothing registered.
  const std::string missing = "%TEMP%\\kov-no-such-driver.sys";
  // The result is 0 and the query below must find no service, so the check for the file has to
  // come before the registration.
  EXPECT_EQ(0, kov::InstallDriver(missing.c_str(), kTestDriver, SERVICE_SYSTEM_START, nullptr, nullptr));
  EXPECT_EQ(1, product_.CountLines("InstallDriver No Find File!," + missing));
  EXPECT_FALSE(QueryConfig(kTestDriver).exists);

  // Present image: a new kernel driver service, registered unexpanded, not started.
  const std::string image = "%TEMP%\\kov-guard-test-driver.sys";
  // File functions do not expand %TEMP%, so the test writes to the expanded path while
  // InstallDriver gets the unexpanded one; both must lead to the same file.
  char expanded[MAX_PATH] = {};
  ::ExpandEnvironmentStringsA(image.c_str(), expanded, MAX_PATH);
  // Any content will do, because the driver is registered but never loaded.
  ASSERT_TRUE(kov_test::WriteFileText(expanded, "placeholder"));
  EXPECT_EQ(1, kov::InstallDriver(image.c_str(), kTestDriver, SERVICE_SYSTEM_START, nullptr, nullptr));
  const guard_test::ServiceConfig config = QueryConfig(kTestDriver);
  EXPECT_TRUE(config.exists);
  EXPECT_EQ(static_cast<DWORD>(SERVICE_KERNEL_DRIVER), config.type);
  EXPECT_EQ(static_cast<DWORD>(SERVICE_SYSTEM_START), config.start_type);
  // Only the file name is looked for, which leaves open the form of the path in front of it.
  EXPECT_NE(std::string::npos, config.command_line.find("kov-guard-test-driver.sys")) << config.command_line;
  // With null for the last two arguments, the service name is read back as the display name.
  EXPECT_EQ(kTestDriver, config.display_name);
  // System start takes effect at the next boot, so the driver must still be stopped now.
  EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), ServiceState(kTestDriver));

  // The registration goes first and the image file after it, so no entry is left that points to a
  // deleted file.
  EXPECT_EQ(1, kov::UnInstallDriver(kTestDriver));
  EXPECT_FALSE(QueryConfig(kTestDriver).exists);
  ::DeleteFileA(expanded);
}

}  // namespace
