// Two processes applying entries to the same "VnUser.db" at once: both
// succeed (the busy timeout makes one wait for the other) and nothing is lost.

#include <windows.h>

#include <cstdlib>
#include <string>

#include "kov/win_handles.h"
#include "kov_test/test_child.h"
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
  return kov_test::StartTestChild("DISABLED_ConcurrentWriterChild.*", kWriterTagVariable, tag);
}

class UserStoreConcurrencyTest : public kov_test::UserStoreTest {};

TEST_F(UserStoreConcurrencyTest, TwoProcessesApplyAtOnce) {
  OpenWith();
  store_.reset();  // only the two writers use the database
  kov::ScopedHandle first = StartWriter("A");
  kov::ScopedHandle second = StartWriter("B");
  ASSERT_TRUE(first && second);
  for (const HANDLE process : {first.Get(), second.Get()})
    EXPECT_EQ(0, kov_test::WaitForTestChild(process, 120000)) << "a writer failed";
  EXPECT_EQ(2 * kEntriesPerWriter, Count("select count(*) from ProcessProtectList"));
  EXPECT_EQ(kEntriesPerWriter * kRulesPerEntry, Count("select count(*) from ApiControl where RuleName = 'A rule'"));
  EXPECT_EQ(kEntriesPerWriter * kRulesPerEntry, Count("select count(*) from ApiControl where RuleName = 'B rule'"));
  EXPECT_EQ(0, Count("select count(*) from ApiControl where ProcessID not in (select ProcessID from "
                     "ProcessProtectList)"));
}

}  // namespace
