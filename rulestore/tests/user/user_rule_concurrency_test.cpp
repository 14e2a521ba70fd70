// Two processes applying entries to the same "VnUser.db" at once: both
// succeed (the busy timeout makes one wait for the other) and nothing is lost.

#include <windows.h>

#include <cstdlib>
#include <string>

#include "kov/win_handles.h"
#include "user_store_fixture.h"

namespace {

constexpr int kEntriesPerWriter = 40;
constexpr int kRulesPerEntry = 5;
constexpr char kWriterTagVariable[] = "KOV_TEST_WRITER_TAG";

// Run only as a child of the test below (disabled in normal runs): applies
// kEntriesPerWriter protect entries of kRulesPerEntry rules each, one
// transaction per entry, all for programs named after the writer's tag.
TEST(DISABLED_ConcurrentWriterChild, ApplyEntries) {
  char tag[32] = {};
  ASSERT_NE(0u, GetEnvironmentVariableA(kWriterTagVariable, tag, sizeof(tag)));
  kov_test::UserStorePtr store = kov_test::NewUserStore();
  ASSERT_TRUE(store);
  ASSERT_EQ(1, store->OpenDatabase());
  for (int i = 0; i < kEntriesPerWriter; ++i) {
    kov::ProcessProtectEntry entry;
    entry.Op = kov::kOpInsert;
    entry.ProcessName = std::string("C:\\Writer ") + tag + "\\program" + std::to_string(i) + ".exe";
    entry.UserActive = 1;
    for (int r = 0; r < kRulesPerEntry; ++r) {
      kov::ApiRuleItem item;
      item.Op = kov::kOpInsert;
      item.UserActive = 1;
      item.NtApiMark = r;
      item.RuleName = std::string(tag) + " rule";
      entry.ApiRules.push_back(item);
    }
    ASSERT_EQ(1, store->ApplyProtectEntry(&entry)) << tag << " entry " << i;
  }
}

kov::ScopedHandle StartWriter(const std::string& tag) {
  char program[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, program, MAX_PATH);
  std::string command = std::string("\"") + program +
                        "\" --gtest_also_run_disabled_tests --gtest_filter=DISABLED_ConcurrentWriterChild.*";
  SetEnvironmentVariableA(kWriterTagVariable, tag.c_str());
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  const BOOL started =
      CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  SetEnvironmentVariableA(kWriterTagVariable, nullptr);
  if (!started) return kov::ScopedHandle();
  CloseHandle(process.hThread);
  return kov::ScopedHandle(process.hProcess);
}

class UserStoreConcurrencyTest : public kov_test::UserStoreTest {};

TEST_F(UserStoreConcurrencyTest, TwoProcessesApplyAtOnce) {
  OpenWith();
  store_.reset();  // only the two writers use the database
  kov::ScopedHandle first = StartWriter("A");
  kov::ScopedHandle second = StartWriter("B");
  ASSERT_TRUE(first && second);
  const HANDLE both[] = {first.Get(), second.Get()};
  ASSERT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, both, TRUE, 120000));
  for (const HANDLE process : both) {
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(0u, code) << "a writer failed";
  }
  EXPECT_EQ(2 * kEntriesPerWriter, Count("select count(*) from ProcessProtectList"));
  EXPECT_EQ(kEntriesPerWriter * kRulesPerEntry, Count("select count(*) from ApiControl where RuleName = 'A rule'"));
  EXPECT_EQ(kEntriesPerWriter * kRulesPerEntry, Count("select count(*) from ApiControl where RuleName = 'B rule'"));
  EXPECT_EQ(0, Count("select count(*) from ApiControl where ProcessID not in (select ProcessID from "
                     "ProcessProtectList)"));
}

}  // namespace
