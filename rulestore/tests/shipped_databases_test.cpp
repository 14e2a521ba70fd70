// The shipped "VnMon.db1" and "VnUser.db1" (made at build time beside the
// test program), opened as the installed databases.

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "fixture_db.h"
#include "kov_test/temp_dir.h"
#include "monitor_rule_store.h"
#include "path_macros.h"
#include "rule_database.h"

namespace {

struct StoreRelease {
  void operator()(kov::MonitorRuleStore* store) const { store->Release(); }
};

// Counts leaves (and those that show a rule) below `node`.
void CountLeaves(const kov::TreeNode& node, int* leaves, int* with_rule, std::set<int>* kinds) {
  // The node itself is not counted, only what lies below it, and a child that is no leaf is
  // followed downwards. The results are added to the caller's counters, which must start at zero.
  // The set collects each kind once however many leaves have it.
  for (const auto& child : node.Children) {
    if (child.IsLeaf) {
      ++*leaves;
      if (child.RuleID != 0) ++*with_rule;
      kinds->insert(child.Kind);
    } else {
      CountLeaves(child, leaves, with_rule, kinds);
    }
  }
}

TEST(ShippedDatabasesTest, MonitorRulesEnumerate) {
  kov_test::ProductFolders folders("Kov");
  const std::string db = folders.InstallFile("VnMon.db");
  // FALSE lets the copy replace an existing file. It has to happen before OpenDatabase, which
  // would otherwise create an empty database under this name and succeed.
  ASSERT_TRUE(CopyFileA((kov_test::ProgramFolder() + "\\VnMon.db1").c_str(), db.c_str(), FALSE))
      << "VnMon.db1 beside the test program";
  // Reload after the folders are registered, so that stored names with a product macro expand to
  // this test's folders.
  kov::ReloadPathMacros();
  std::unique_ptr<kov::MonitorRuleStore, StoreRelease> store(kov::NewMonitorRuleStore());
  ASSERT_EQ(1, store->OpenDatabase());
  EXPECT_EQ(kov_test::QueryInt(db, "select Version from Version;"), store->GetVersion());
  EXPECT_GT(store->GetVersion(), 0);

  // Every rule at the highest predefined level; the user level lists the rules
  // marked active.
  const struct {
    const char* table;
    // Wraps the four differently named methods in one signature, so that one loop can run the same
    // checks for each table.
    std::function<int(kov::RecordSink*, int)> enumerate;
  } kinds[] = {
      {"FileControl", [&](kov::RecordSink* s, int level) { return store->EnumFileRules(s, 3, 3, level); }},
      {"RegControl", [&](kov::RecordSink* s, int level) { return store->EnumRegRules(s, 3, 3, level); }},
      {"ProcControl", [&](kov::RecordSink* s, int level) { return store->EnumProcRules(s, 3, 3, level); }},
      {"ApiControl", [&](kov::RecordSink* s, int level) { return store->EnumApiRules(s, 3, 3, level); }},
  };
  long long total = 0;
  for (const auto& kind : kinds) {
    const std::string table = kind.table;
    const long long rules = kov_test::QueryInt(db, "select count(*) from " + table + ";");
    // A lower bound, since the comparisons below would also hold for an empty table, as 0 equals
    // 0.
    EXPECT_GT(rules, 100) << table;
    total += rules;
    // A sink that counts and never looks at the record. Ignoring the untyped pointer is what lets
    // one type serve the four kinds of rule record.
    struct Counter final : kov::RecordSink {
      void Add(const void*) override { ++count; }
      long long count = 0;
    } at_level_3, at_user_level, at_level_0;
    // The level selects the rows: 3 must give the whole table, 0 the rows with RuleLevel 0, and 4
    // goes by UserActive instead of RuleLevel. The expected counts come from SQL run on the file
    // itself, apart from the store's own queries.
    ASSERT_EQ(1, kind.enumerate(&at_level_3, 3)) << table;
    ASSERT_EQ(1, kind.enumerate(&at_user_level, 4)) << table;
    ASSERT_EQ(1, kind.enumerate(&at_level_0, 0)) << table;
    EXPECT_EQ(rules, at_level_3.count) << table;
    EXPECT_EQ(kov_test::QueryInt(db, "select count(*) from " + table + " where UserActive = 1;"),
              at_user_level.count)
        << table;
    EXPECT_EQ(kov_test::QueryInt(db, "select count(*) from " + table + " where RuleLevel = 0;"),
              at_level_0.count)
        << table;
  }
  EXPECT_GT(total, 2000);

  // Rules for any program and rules behind macros hash differently.
  kov::RecordList<kov::FileRuleRecord> files;
  ASSERT_EQ(1, store->EnumFileRules(&files, 3, 3, 3));
  int any_program = 0, named = 0;
  // The conditional picks one of the two counters, and the increment applies to the one picked. A
  // long CRC of 0 is what a stored name beginning with "*" gives.
  for (const auto& r : files) (r.ProcessLongCrc == 0 ? any_program : named)++;
  EXPECT_GT(any_program, 0);
  EXPECT_GT(named, 0);

  // Every rule has its leaf in the right tree; the left tree has leaves too.
  kov::TreeNode right, left;
  store->LoadRightTree(&right, 2);
  store->LoadLeftTree(&left);
  int leaves = 0, with_rule = 0;
  std::set<int> leaf_kinds;
  CountLeaves(right, &leaves, &with_rule, &leaf_kinds);
  EXPECT_EQ(total, with_rule);
  // Together with the line above, this leaves no room for extra leaves: there are as many as there
  // are rules in the four tables, and none of them is without a rule. The left tree is held to
  // less, as it just has to have some leaves.
  EXPECT_EQ(leaves, with_rule);
  EXPECT_EQ((std::set<int>{0, 1, 2, 3}), leaf_kinds);
  int left_leaves = 0, left_with_rule = 0;
  std::set<int> left_kinds;
  CountLeaves(left, &left_leaves, &left_with_rule, &left_kinds);
  EXPECT_GT(left_leaves, 0);

  // A process filter for more than one driver, and action records with items.
  for (int driver = 1; driver <= 2; ++driver) {
    kov::RecordList<kov::ProcessFilterRecord> filter;
    ASSERT_EQ(1, store->EnumProcessFilter(driver, &filter));
    EXPECT_FALSE(filter.empty()) << "driver " << driver;
  }
  kov::RecordList<kov::ActionRecordEntry> actions;
  ASSERT_EQ(1, store->EnumActionRecords(&actions));
  ASSERT_FALSE(actions.empty());
  EXPECT_FALSE(actions[0].Items.empty());
}

TEST(ShippedDatabasesTest, UserDatabaseOpensWithItsVersion) {
  kov_test::ProductFolders folders("Kov");
  const std::string db = folders.DataFile("VnUser.db");
  // The user database belongs in the data folder, not in the install folder where the monitor
  // database goes.
  ASSERT_TRUE(CopyFileA((kov_test::ProgramFolder() + "\\VnUser.db1").c_str(), db.c_str(), FALSE));
  kov::RuleDatabase user(kov::RuleDatabaseFile::kUser);
  ASSERT_EQ(1, user.Open());
  EXPECT_GT(user.GetVersion(), 0);
  EXPECT_EQ(2, kov_test::QueryInt(db, "select count(*) from MailPort;"));
}

}  // namespace
