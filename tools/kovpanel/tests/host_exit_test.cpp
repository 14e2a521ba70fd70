// KovPanel.exe without KovPanel.dll beside it: its exit code says so, and is
// none that ShowDialog can give.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "../host_exit_codes.h"
#include "kov/debug_log.h"
#include "kov/program_folder.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"

const kov::LogProfile kov::kLogProfile = {10000, kov::LogProfile::kNullTextRefreshOnly, false};

namespace {

// Copies the host alone into a temporary folder. The host loads its library from its own folder,
// so the load must fail there.
TEST(KovPanelHost, MissingLibraryHasAnExitCodeOfItsOwn) {
  for (int result : {-2, -1, 1, 2, 3, 4}) EXPECT_NE(result, kovpanel::kExitNoPanelLibrary);
  kov_test::TempDir dir;
  std::string host = dir.File("KovPanel.exe");
  ASSERT_TRUE(::CopyFileA((kov::ProgramFolder() + "\\KovPanel.exe").c_str(), host.c_str(), FALSE));
  // Two panel types are tried because the exit code must not depend on the type asked for.
  for (const char* type : {"0", "4"}) {
    std::string command = "\"" + host + "\" " + type;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &process))
        << type;
    // Both handles are owned from here on, so an ASSERT that leaves the test early still closes
    // them.
    kov::ScopedHandle process_handle(process.hProcess);
    kov::ScopedHandle thread_handle(process.hThread);
    // The wait has to come first: a process still running would report STILL_ACTIVE instead of its
    // exit code.
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(process.hProcess, 60000)) << type;
    DWORD code = 0;
    ASSERT_TRUE(::GetExitCodeProcess(process.hProcess, &code));
    EXPECT_EQ(static_cast<DWORD>(kovpanel::kExitNoPanelLibrary), code) << type;
  }
}

}  // namespace
