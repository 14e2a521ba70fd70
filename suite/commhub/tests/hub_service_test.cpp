// A service (the monitor service's case) receives hub messages from a
// program: the hub monitor runs as a service under the service control
// manager and ends on message 110.
#include <gtest/gtest.h>

#include "hub_test_support.h"
#include "kov/tick_count.h"

namespace {

constexpr char kServiceName[] = "KovHubTestMonitor";

// Clears what an aborted run left under the same name, which would make CreateServiceA fail. The
// stop comes first because a service marked for deletion stays until it has stopped and its
// handles are closed.
void DeleteTestService(SC_HANDLE manager) {
  kov::ScopedServiceHandle old(OpenServiceA(manager, kServiceName, SERVICE_ALL_ACCESS));
  if (!old) return;
  SERVICE_STATUS status{};
  ControlService(old.Get(), SERVICE_CONTROL_STOP, &status);
  DeleteService(old.Get());
}

// Polls every 50 ms for up to kWaitMs and returns the last state seen, so a failed check prints
// the state the service was stuck in.
DWORD WaitForState(SC_HANDLE service, DWORD wanted) {
  SERVICE_STATUS status{};
  ULONGLONG deadline = kov::TickCount64() + hub_test::kWaitMs;
  while (QueryServiceStatus(service, &status) && status.dwCurrentState != wanted &&
         kov::TickCount64() < deadline) {
    Sleep(50);
  }
  return status.dwCurrentState;
}

TEST(HubService, ServiceReceivesStopMessage) {
  // Full access to the service manager needs administrator rights; without them the test ends
  // here.
  kov::ScopedServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  ASSERT_TRUE(manager) << "error " << GetLastError();
  DeleteTestService(manager.Get());

  hub_test::OutputFile out;
  // The program path is quoted because the folder may contain blanks.
  std::string command = "\"" + hub_test::BinFolder() +
                        "\\HubMonitor.exe\" HubTest.Service --service --stop-on 110" + " --out \"" +
                        out.Path() + "\"";
  kov::ScopedServiceHandle service(CreateServiceA(manager.Get(), kServiceName, kServiceName,
                                                  SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                                  SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, command.c_str(),
                                                  nullptr, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(service) << "error " << GetLastError();
  // A busy machine may start the service process too slowly for the first try.
  BOOL started = FALSE;
  DWORD error = 0;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    started = StartServiceA(service.Get(), 0, nullptr);
    error = started ? 0 : GetLastError();
    // Success leaves error at 0 and also ends the loop here; the start is repeated after a timeout
    // alone, at most three times in all.
    if (error != ERROR_SERVICE_REQUEST_TIMEOUT) break;
  }
  ASSERT_TRUE(started) << "error " << error;
  // StartServiceA can return while the service is still in its start-pending state.
  EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), WaitForState(service.Get(), SERVICE_RUNNING));

  kov::HubClient hub;
  ASSERT_EQ(kov::kHubJoined, hub.Open(hub_test::BinFolder().c_str(), "HubTest.ServiceStopper", nullptr));
  EXPECT_TRUE(hub_test::WaitForListed(hub, "HubTest.Service"));
  ASSERT_EQ(1, hub.IsConnected());
  EXPECT_EQ(kov::kHubSent, hub.SendToProgram("HUBTEST.SERVICE", kov::kMsgStopService, nullptr, 0));
  // The hub message ends the service here, not a control request; its output is read after that.
  EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), WaitForState(service.Get(), SERVICE_STOPPED));
  EXPECT_NE(std::string::npos, out.Text().find("message 110, 0 bytes\r\n")) << out.Text();
  EXPECT_FALSE(hub_test::IsListed(hub, "HubTest.Service"));
  DeleteService(service.Get());
}

}  // namespace
