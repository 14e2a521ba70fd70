// Two processes write to the same "VnUser.db" at once: the busy timeout makes
// each wait for the other's transaction, so both succeed and nothing is lost.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fixture_db.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"
#include "kov_test/test_child.h"
#include "rule_database.h"

namespace {

const char kWriterVariable[] = "KOV_STORE_TEST_WRITER";
const char kReadyEvent[] = "KovStoreTestWriterReady";
const char kGoEvent[] = "KovStoreTestWritersGo";
constexpr int kTransactions = 150;

// Writes kTransactions batches of three mail ports from `first_port` on;
// returns how many batches succeeded.
int WriteBatches(int first_port) {
  kov::RuleDatabase db(kov::RuleDatabaseFile::kUser);
  if (!db.Open()) return 0;
  int succeeded = 0;
  for (int i = 0; i < kTransactions; ++i) {
    kov::StringList batch;
    for (int j = 0; j < 3; ++j) {
      batch.Add("insert into MailPort (Port,Protocol,Active) values (" +
                std::to_string(first_port + i * 3 + j) + ",1,1);");
    }
    succeeded += db.SetVersion(first_port + i, &batch);
  }
  return succeeded;
}

// The second writer: runs only when started by the test below.
TEST(ConcurrentWriterChild, Writes) {
  const char* first_port = std::getenv(kWriterVariable);
  if (!first_port) GTEST_SKIP() << "started only by TwoProcessesWriteAtOnce";
  kov::ScopedHandle ready(OpenEventA(EVENT_MODIFY_STATE, FALSE, kReadyEvent));
  kov::ScopedHandle go(OpenEventA(SYNCHRONIZE, FALSE, kGoEvent));
  ASSERT_TRUE(ready && go);
  SetEvent(ready.Get());
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(go.Get(), 60000));
  EXPECT_EQ(kTransactions, WriteBatches(std::atoi(first_port)));
}

TEST(ConcurrentWritersTest, TwoProcessesWriteAtOnce) {
  kov_test::ProductFolders folders("Kov");
  const std::string path = folders.DataFile("VnUser.db");
  ASSERT_TRUE(kov_test::MakeUserDatabase(path, "insert into Version values (1);"));
  kov::ScopedHandle ready(CreateEventA(nullptr, TRUE, FALSE, kReadyEvent));
  kov::ScopedHandle go(CreateEventA(nullptr, TRUE, FALSE, kGoEvent));
  ASSERT_TRUE(ready && go);

  kov::ScopedHandle child = kov_test::StartTestChild("ConcurrentWriterChild.Writes", kWriterVariable, "10000");
  ASSERT_TRUE(child) << "error " << GetLastError();
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready.Get(), 60000)) << "the second writer did not start";

  SetEvent(go.Get());
  EXPECT_EQ(kTransactions, WriteBatches(20000));
  EXPECT_EQ(0, kov_test::WaitForTestChild(child.Get(), 120000)) << "the second writer failed";
  EXPECT_EQ(2 * 3 * kTransactions, kov_test::QueryInt(path, "select count(*) from MailPort;"));
  EXPECT_EQ(3 * kTransactions,
            kov_test::QueryInt(path, "select count(*) from MailPort where Port >= 20000;"));
}

}  // namespace
