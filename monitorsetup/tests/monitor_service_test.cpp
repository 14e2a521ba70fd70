// The monitor service stand-in Kovguardd.exe on the communication hub: it
// writes every message it hears to the debug log and stops on message 110.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "guard_module.h"
#include "guard_test_env.h"
#include "kov/commhub.h"
#include "kov/monitor_service_names.h"
#include "kov/win_handles.h"
#include "service_control.h"

namespace {

// Differs from the module's own "VnKovGuard", so this test neither uses nor removes that
// registration.
constexpr char kTestService[] = "KovGuardTestHub";

// Waits up to two seconds for a line to reach the log.
bool WaitForLine(const guard_test::LoggedProduct& product, const std::string& line) {
  // The service writes the log from its own process, so the file is read again in each of the 40
  // rounds, 50 ms apart.
  for (int i = 0; i < 40; ++i) {
    if (product.HasLine(line)) return true;
    ::Sleep(50);
  }
  return false;
}

TEST(MonitorService, LogsHubMessagesAndStopsOn110) {
  if (!kov_test::FileExists(guard_test::BinDir() + "\\CommHub.dll")) GTEST_SKIP() << "CommHub.dll not built";
  guard_test::LoggedProduct product;
  guard_test::ServiceCleanup cleanup({kTestService});
  // Quoted because the build folder's path may contain spaces.
  const std::string command_line = "\"" + guard_test::ServiceProgram() + "\"";
  ASSERT_EQ(1, kov::CmdInstallServiceForce(command_line.c_str(), kTestService, "Kov guard hub test",
                                           SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, "TDI"));
  ASSERT_EQ(1, kov::CmdStartService(kTestService));
  ASSERT_TRUE(guard_test::WaitForServiceState(kTestService, SERVICE_RUNNING, 10000));
  // Running does not yet mean joined to the hub. Messages sent before this line appears could find
  // no receiver.
  ASSERT_TRUE(WaitForLine(product, "Kovguardd: joined the communication hub as KOVGUARDD.EXE"));

  kov::ScopedLibrary hub(::LoadLibraryA(kov::kHubLibrary));
  ASSERT_TRUE(hub);
  auto create = reinterpret_cast<kov::CreateCommunicationObjectFn>(
      reinterpret_cast<void*>(::GetProcAddress(hub.Get(), kov::kHubFactoryExport)));
  ASSERT_TRUE(create);
  kov::ICommObject* sender = nullptr;
  char name[128] = "vndocguard";
  create(&sender, nullptr, name, 1);
  ASSERT_NE(nullptr, sender);

  kov::ScanNotice notice = {1, {}};
  std::strcpy(notice.host_path, "C:\\Program Files\\Office\\WINWORD.EXE");
  const unsigned rules[2] = {0x40, 0x40};
  // Expected lines must differ from one another, as the search covers the whole log and an older
  // match would hide a missing message. The 5-byte row tests a truncated notice: "shor" read as a
  // little-endian number is 0x726F6873 = 1919903859, and the remaining "t" becomes the host.
  const struct {
    unsigned message;
    const void* data;
    int length;
    const char* line;
  } cases[] = {
      {kov::kMsgScanStart, &notice, sizeof(notice),
       "Kovguardd: hub message 505 (scan start): flag 1, host C:\\Program Files\\Office\\WINWORD.EXE"},
      {kov::kMsgScanEnd, &notice, sizeof(notice),
       "Kovguardd: hub message 506 (scan end): flag 1, host C:\\Program Files\\Office\\WINWORD.EXE"},
      {kov::kMsgRulesChanged, rules, sizeof(rules), "Kovguardd: hub message 219 (rules changed): 0x40 0x40"},
      {kov::kMsgScanStart, "short", 5, "Kovguardd: hub message 505 (scan start): flag 1919903859, host t"},
      {4242, nullptr, 0, "Kovguardd: hub message 4242, 0 bytes"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(0, sender->SendToProgram(kov::kMonitorHubName, c.message, c.data, c.length)) << c.line;
    EXPECT_TRUE(WaitForLine(product, c.line)) << c.line;
  }
  // The service joined as KOVGUARDD.EXE; the lower-case name checks that the hub finds it
  // regardless of case.
  EXPECT_EQ(0, sender->SendToProgram("kovguardd.exe", kov::kMsgStopService, nullptr, 0));
  // Must come before `hub` unloads the library at the end of the test, because the object's code
  // lives in it.
  sender->Release();
  // The two checks below look only once, so the service has to be fully stopped first: by then its
  // stop line is written and its mutexes are gone.
  EXPECT_TRUE(guard_test::WaitForServiceState(kTestService, SERVICE_STOPPED, 10000));
  EXPECT_TRUE(product.HasLine("Kovguardd: stop requested by hub message 110"));
  EXPECT_EQ(0, kov::IsMonitorRunning(true));
}

}  // namespace
