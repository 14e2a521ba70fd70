// The upgrade through KovPolicy.dll on copies of the shipped databases: the
// sample upgrade files, and failures that SQLite itself reports.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "guard_test_env.h"
#include "kov/policy_common.h"
#include "kov/win_handles.h"
#include "rule_upgrade.h"

namespace {

// The sample upgrade files bring the shipped databases to these versions.
constexpr int kShippedMonitorVersion = 20261201;
constexpr int kUpgradedMonitorVersion = 20261204;
constexpr int kShippedUserVersion = 1;
constexpr int kUpgradedUserVersion = 3;

// Runs a query that gives one integer; -1000 when it gives none.
int QueryInt(const std::string& db_path, const std::string& sql) {
  // The file is opened read-only, so a missing database is not created: the open fails and -1000
  // comes back. In the tests -1000 therefore stands for "no row", which a real 0, such as an
  // inactive port, cannot be mistaken for.
  sqlite3* db = nullptr;
  int value = -1000;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      value = sqlite3_column_int(statement, 0);
    // Finalizing a null statement does nothing, so this also serves a failed prepare. It has to
    // come before sqlite3_close, which refuses to close a connection that still has a live
    // statement.
    sqlite3_finalize(statement);
  }
  // SQLite hands out a handle even when opening fails, so the close stands outside the success
  // branch.
  sqlite3_close(db);
  return value;
}

// gtest builds a new fixture for each test, and SetUp fills product_ with new copies, so one
// test's upgrade does not show in the next and the databases in BinDir stay as shipped.
class RuleUpgradeStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string bin = guard_test::BinDir();
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so a build without the
    // DLL or the databases reports a skip, not a failure.
    for (const char* needed : {"KovPolicy.dll", "VnMon.db1", "VnUser.db1", "UpVnMon.dat", "UpVnUser.dat"})
      if (!kov_test::FileExists(bin + "\\" + needed)) GTEST_SKIP() << needed << " not built";
    ASSERT_TRUE(::CopyFileA((bin + "\\VnMon.db1").c_str(), MonitorDb().c_str(), FALSE));
    ASSERT_TRUE(::CopyFileA((bin + "\\VnUser.db1").c_str(), UserDb().c_str(), FALSE));
  }
  std::string MonitorDb() { return product_.InstallFile("VnMon.db"); }
  std::string UserDb() { return product_.DataFile("VnUser.db"); }

  kov_test::ProductFolders product_;
};

TEST_F(RuleUpgradeStoreTest, SampleFilesUpgradeBothDatabases) {
  // The starting versions are checked first; otherwise databases already at the upgraded versions
  // would pass the later checks without any upgrade.
  ASSERT_EQ(kShippedMonitorVersion, QueryInt(MonitorDb(), "select Version from Version"));
  ASSERT_EQ(kShippedUserVersion, QueryInt(UserDb(), "select Version from Version"));
  kov::UpgradeRuleDatabases(guard_test::BinDir().c_str());
  EXPECT_EQ(kUpgradedMonitorVersion, QueryInt(MonitorDb(), "select Version from Version"));
  EXPECT_EQ(kUpgradedUserVersion, QueryInt(UserDb(), "select Version from Version"));
  // A missing row would give -1000, so the 2 here and the 0 for port 465 below prove that the row
  // exists as well as its value.
  EXPECT_EQ(2, QueryInt(MonitorDb(), "select DefaultAction from FileControl where ID = 60001"));
  EXPECT_EQ(1, QueryInt(MonitorDb(), "select count(*) from RegControl where ID = 60001"));
  EXPECT_EQ(0, QueryInt(UserDb(), "select Active from MailPort where Port = 465"));
  EXPECT_EQ(1, QueryInt(UserDb(), "select count(*) from MailPort where Port = 587"));

  // Applying the files again changes nothing.
  kov::UpgradeRuleDatabases(guard_test::BinDir().c_str());
  EXPECT_EQ(kUpgradedMonitorVersion, QueryInt(MonitorDb(), "select Version from Version"));
  EXPECT_EQ(1, QueryInt(MonitorDb(), "select count(*) from RegControl where ID = 60001"));
}

TEST_F(RuleUpgradeStoreTest, FailingVersionRollsBackAndStops) {
  const std::string long_value = std::string(600, '9');
  // The shipped MailPort has 2 rows. First case: version 2 adds port 2000 (3 rows), version 3 adds
  // 3000 but then fails and is undone as a whole, and version 4 is not tried. Second case: the cut
  // falls inside the quoted nines, leaving an open string that SQLite rejects; uncut, the
  // condition would be true and port 5000 would be added. Third case: List0 and List2 are missing
  // and count as empty, while List1 still adds its row.
  const struct {
    const char* what;
    std::string file;
    int end_version;
    int ports;  // rows of MailPort afterwards
  } cases[] = {
      {"error in version 3 keeps version 2",
       "[INFO]\r\nLastVer=4\r\n"
       "[Ver2]\r\nListCount=1\r\nList0=insert into MailPort (Port, Protocol, Active) values (2000, 1, 1)\r\n"
       "[Ver3]\r\nListCount=2\r\nList0=insert into MailPort (Port, Protocol, Active) values (3000, 1, 1)\r\n"
       "List1=insert into NoSuchTable values (1)\r\n"
       "[Ver4]\r\nListCount=1\r\nList0=insert into MailPort (Port, Protocol, Active) values (4000, 1, 1)\r\n",
       2, 3},
      {"statement over 511 characters is cut and fails",
       "[INFO]\r\nLastVer=2\r\n[Ver2]\r\nListCount=1\r\nList0=insert into MailPort (Port, Protocol, Active) "
       "select 5000, 1, 1 where '" +
           long_value + "' <> ''\r\n",
       1, 2},
      {"empty statements of a short section do nothing",
       "[INFO]\r\nLastVer=2\r\n[Ver2]\r\nListCount=3\r\nList1=insert into MailPort values (6000, 2, 1)\r\n",
       2, 3},
  };
  // The library stays in scope until the test ends, so each store is released while the DLL that
  // created it is still loaded.
  kov::ScopedLibrary library(::LoadLibraryA("kovpolicy.dll"));
  auto create = reinterpret_cast<kov::CreateKovPolicyInterfaceProc>(
      reinterpret_cast<void*>(::GetProcAddress(library.Get(), "CreateKovPolicyInterface")));
  ASSERT_TRUE(create);
  kov_test::TempDir dir;
  for (const auto& c : cases) {
    // Each case starts again from the shipped version 1; FALSE lets the copy overwrite what the
    // previous case left.
    ASSERT_TRUE(::CopyFileA((guard_test::BinDir() + "\\VnUser.db1").c_str(), UserDb().c_str(), FALSE));
    const std::string path = dir.File("UpVnUser.dat");
    ASSERT_TRUE(kov_test::WriteFileText(path, c.file));
    kov::RuleStore* store = create(kov::kUserRuleStoreType);
    ASSERT_NE(nullptr, store);
    // The result is 1 even when a version fails, so only the database contents below tell how far
    // the upgrade went.
    EXPECT_EQ(1, kov::ApplyUpgradeFile(path.c_str(), store)) << c.what;
    store->Release();
    // QueryInt reads through a connection of its own, so it sees only what was committed.
    EXPECT_EQ(c.end_version, QueryInt(UserDb(), "select Version from Version")) << c.what;
    EXPECT_EQ(c.ports, QueryInt(UserDb(), "select count(*) from MailPort")) << c.what;
  }
}

TEST_F(RuleUpgradeStoreTest, DatabaseWithoutVersionRowIsLeftAlone) {
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(UserDb().c_str(), &db));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "delete from Version", nullptr, nullptr, nullptr));
  sqlite3_close(db);
  kov::UpgradeRuleDatabases(guard_test::BinDir().c_str());
  // Still no row: the upgrade did not put a version in by itself. Port 587, which the sample file
  // adds to a database at version 1, is absent too.
  EXPECT_EQ(-1000, QueryInt(UserDb(), "select Version from Version"));
  EXPECT_EQ(0, QueryInt(UserDb(), "select count(*) from MailPort where Port = 587"));
}

}  // namespace
