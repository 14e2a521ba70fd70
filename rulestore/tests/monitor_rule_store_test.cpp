// MonitorRuleStore over small fixture databases: rule selection by class and
// level, the record fields, the process filter, name numbers, action records
// and the two trees.

#include "monitor_rule_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "fixture_db.h"
#include "kov_test/temp_dir.h"
#include "name_crc.h"
#include "path_macros.h"

namespace {

using kov::MonitorRuleStore;
using kov::NameCrc;
using kov::RecordList;

// The store is given back through Release, never deleted directly.
struct StoreRelease {
  void operator()(MonitorRuleStore* store) const { store->Release(); }
};
using StorePtr = std::unique_ptr<MonitorRuleStore, StoreRelease>;

// A registered suite whose "VnMon.db" holds the schema and `rows`, and an open
// store over it.
class MonitorStoreTest : public ::testing::Test {
 protected:
  // The order matters: the database file must exist before OpenDatabase, and the macros are
  // reloaded so that %KOV% and %KOVDATA% point to this test's folders when rules are read.
  void Open(const std::string& rows) {
    ASSERT_TRUE(kov_test::MakeMonitorDatabase(DbPath(), rows));
    kov::ReloadPathMacros();
    store_.reset(kov::NewMonitorRuleStore());
    ASSERT_TRUE(store_);
    ASSERT_EQ(1, store_->OpenDatabase());
  }
  std::string DbPath() const { return folders_.InstallFile("VnMon.db"); }
  // Hashes the text with the function from name_crc.h, so expected values follow the same rules as
  // stored ones. Letter case makes no difference: tests below compare an upper-case path with a
  // rule written in mixed case.
  std::uint32_t Crc(const std::string& text) {
    std::uint32_t crc = 0, length = 0;
    kov::NameCrcOf(text.c_str(), &crc, &length);
    return crc;
  }

  // Declared before store_, so the store is released before the folders are destroyed.
  kov_test::ProductFolders folders_{"Kov"};
  StorePtr store_;
};

// Rules at every level, with distinct default and user actions.
const char kLevelRows[] =
    "insert into FileControl (ID,ProcessName,TargetFileName,RuleLevel,DefaultAction,UserAction,UserActive) "
    "values"
    " (1,'*','C:\\a',0,10,20,1), (2,'*','C:\\b',1,11,21,0), (3,'*','C:\\c',2,12,22,1),"
    " (4,'*','C:\\d',3,13,23,1), (70000,'*','C:\\e',0,14,24,0);";

// The part of a rule record that selection decides: the key, the action taken from the default or
// user column, and the flag.
struct Listed {
  std::uint32_t key;
  int action;
  int flag;
  bool operator==(const Listed& o) const { return key == o.key && action == o.action && flag == o.flag; }
};
// Lets a failed comparison print readable entries. The stream is set back to decimal because
// std::hex would stay in force for the numbers after the key.
std::ostream& operator<<(std::ostream& out, const Listed& l) {
  return out << "{0x" << std::hex << l.key << std::dec << ", " << l.action << ", " << l.flag << "}";
}

TEST_F(MonitorStoreTest, SelectsRulesByClassAndLevel) {
  Open(kLevelRows);
  // The upper 16 bits of a key hold the class: 1 for rules of level 0 and 2 for rules of higher
  // levels. The lower 16 bits hold the ID, so 70000 becomes 70000 - 65536 = 4464.
  const std::uint32_t c1 = 1u << 16, c2 = 2u << 16;
  // Levels up to 3 list rules whose RuleLevel does not exceed the level, with DefaultAction. Level
  // 4 takes UserAction and goes by UserActive, except that class mask 1 alone lists all base
  // rules: 4464 is inactive, so it appears with mask 1 but not with mask 3. Flag is 1 when the
  // rule's class bit is set in flag_mask: mask 1 at level 2 gives class 1 a 1 and class 2 a 0.
  const struct {
    std::uint32_t class_mask, flag_mask;
    int level;
    std::vector<Listed> expected;  // in key order
  } cases[] = {
      {0, 3, 2, {}},
      {0, 3, 4, {}},
      {1, 1, 4, {{c1 | 1, 20, 1}, {c1 | 4464, 24, 1}}},  // base rules with their user action
      {2, 2, 4, {{c2 | 3, 22, 1}, {c2 | 4, 23, 1}}},
      {3, 2, 4, {{c1 | 1, 20, 0}, {c2 | 3, 22, 1}, {c2 | 4, 23, 1}}},
      {3, 1, 2, {{c1 | 1, 10, 1}, {c1 | 4464, 14, 1}, {c2 | 2, 11, 0}, {c2 | 3, 12, 0}}},
      {2, 3, 2, {{c2 | 2, 11, 1}, {c2 | 3, 12, 1}}},
      {1, 0, 0, {{c1 | 1, 10, 0}, {c1 | 4464, 14, 0}}},
      {1, 3, 3, {{c1 | 1, 10, 1}, {c1 | 4464, 14, 1}}},
      {2, 3, 0, {}},
      {3, 3, 3, {{c1 | 1, 10, 1}, {c1 | 4464, 14, 1}, {c2 | 2, 11, 1}, {c2 | 3, 12, 1}, {c2 | 4, 13, 1}}},
  };
  for (const auto& c : cases) {
    RecordList<kov::FileRuleRecord> sink;
    // A selection that matches nothing still returns 1 and leaves the sink empty.
    ASSERT_EQ(1, store_->EnumFileRules(&sink, c.class_mask, c.flag_mask, c.level))
        << "mask " << c.class_mask << " level " << c.level;
    std::vector<Listed> listed;
    std::uint32_t last_class = 0;
    for (const auto& r : sink) {
      listed.push_back({r.RuleKey, r.Action, r.Flag});
      EXPECT_LE(last_class, r.RuleKey >> 16) << "rows come in ascending level";
      last_class = r.RuleKey >> 16;
    }
    // Within a class the order is not part of the check, so both sides are compared in key order.
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) { return a.key < b.key; });
    EXPECT_EQ(c.expected, listed) << "mask " << c.class_mask << " flags " << c.flag_mask << " level "
                                  << c.level;
  }
}

TEST_F(MonitorStoreTest, HandsOutTheCrcsAndFieldsOfEachKindOfRule) {
  Open(
      "insert into FileControl (ID,ProcessName,TargetFileName,RuleLevel,FileApiMark,IsDirectory,SubDirectory,"
      "DefaultAction) values (7,'%KOV%\\KovGuard.exe','%KOVDATA%x.dat',0,-2147483647,257,2,515);"
      "insert into RegControl (ID,ProcessName,TargetKeyName,RuleLevel,RegApiMark,IsKey,SubKey,DefaultAction)"
      " values (8,'*','%KOV%\\Key',1,6,1,0,2);"
      "insert into ProcControl (ID,ProcessName,ParentProcName,RuleLevel,ProcApiMark,DefaultAction)"
      " values (9,'C:\\Apps\\a.exe','*.exe',2,5,1);"
      "insert into ApiControl (ID,ProcessName,RuleLevel,NtApiMark,DefaultAction)"
      " values (65535,'c:\\apps\\B.EXE',0,4096,3);");
  const std::string guard = folders_.InstallDir() + "\\KovGuard.exe";
  // The rule text has no backslash after %KOVDATA%, so that macro brings its own, whereas %KOV% is
  // followed by one in the text.
  const std::string data = folders_.DataDir() + "\\x.dat";

  RecordList<kov::FileRuleRecord> files;
  ASSERT_EQ(1, store_->EnumFileRules(&files, 3, 3, 3));
  ASSERT_EQ(1u, files.size());
  const kov::FileRuleRecord& f = files[0];
  EXPECT_EQ(0x10007u, f.RuleKey);
  EXPECT_EQ(Crc(guard), f.ProcessLongCrc);
  EXPECT_EQ(Crc(guard), f.ProcessShortCrc);  // no such file: the long form
  EXPECT_EQ(Crc(data), f.TargetLongCrc);
  EXPECT_EQ(data.size(), f.TargetLongLen);
  EXPECT_EQ(Crc(data), f.TargetShortCrc);
  EXPECT_EQ(data.size(), f.TargetShortLen);
  // The mark is a bit pattern kept in a signed column: -2147483647 reads back as 0x80000001.
  EXPECT_EQ(0x80000001u, f.FileApiMark);
  // 257 is 0x101 and leaves 1; in the same way the stored action 515 is 0x203 and leaves 3.
  EXPECT_EQ(1, f.IsDirectory);  // low bytes
  EXPECT_EQ(2, f.SubDirectory);
  EXPECT_EQ(3, f.Action);
  EXPECT_EQ(1, f.Flag);

  RecordList<kov::RegRuleRecord> keys;
  ASSERT_EQ(1, store_->EnumRegRules(&keys, 3, 2, 3));
  ASSERT_EQ(1u, keys.size());
  EXPECT_EQ(0x20008u, keys[0].RuleKey);
  // The process '*' stands for any program and gives CRC 0. The OR is 0 only when both CRCs are.
  EXPECT_EQ(0u, keys[0].ProcessLongCrc | keys[0].ProcessShortCrc);
  EXPECT_EQ(0x4EFBD79Fu, keys[0].KeyCrc);  // key paths are not expanded
  // Counts the unexpanded text: "%KOV%" is 5 characters, the backslash 1 and "Key" 3.
  EXPECT_EQ(9u, keys[0].KeyLen);
  EXPECT_EQ(6u, keys[0].RegApiMark);
  EXPECT_EQ(1, keys[0].IsKey);
  EXPECT_EQ(0, keys[0].SubKey);
  EXPECT_EQ(2, keys[0].Action);
  EXPECT_EQ(1, keys[0].Flag);

  RecordList<kov::ProcRuleRecord> procs;
  ASSERT_EQ(1, store_->EnumProcRules(&procs, 2, 1, 2));
  ASSERT_EQ(1u, procs.size());
  EXPECT_EQ(0x20009u, procs[0].RuleKey);
  // The rule says C:\Apps\a.exe, so this also shows that case does not affect the CRC.
  EXPECT_EQ(Crc("C:\\APPS\\A.EXE"), procs[0].ProcessLongCrc);
  EXPECT_EQ(0u, procs[0].ParentLongCrc | procs[0].ParentShortCrc);  // "*.exe": any program
  EXPECT_EQ(5u, procs[0].ProcApiMark);
  // The rule belongs to class 2, but flag_mask 1 has only the bit of class 1.
  EXPECT_EQ(0, procs[0].Flag);

  RecordList<kov::ApiRuleRecord> apis;
  ASSERT_EQ(1, store_->EnumApiRules(&apis, 1, 1, 4));
  ASSERT_EQ(1u, apis.size());
  // 65535 is the largest ID that fits the lower half of a key without being cut.
  EXPECT_EQ(0x1FFFFu, apis[0].RuleKey);
  EXPECT_EQ(Crc("C:\\APPS\\B.EXE"), apis[0].ProcessLongCrc);
  EXPECT_EQ(4096u, apis[0].NtApiMark);
  EXPECT_EQ(0, apis[0].Action);  // level 4: UserAction, 0 by default
}

TEST_F(MonitorStoreTest, ProcessFilterByDriver) {
  Open(
      "insert into Processfilter (ID,ProcessName,IsDos,DriverID) values"
      " (20,'%KOV%\\KovGuardD.exe',0,1), (10,'KOVGUARD.EXE',1,1), (30,'kovguard.exe',7,1),"
      " (10,'C:\\Other.exe',0,2);");
  const std::uint32_t daemon = Crc(folders_.InstallDir() + "\\KovGuardD.exe");
  RecordList<kov::ProcessFilterRecord> sink;
  ASSERT_EQ(1, store_->EnumProcessFilter(1, &sink));
  ASSERT_EQ(3u, sink.size());
  // Rows come in ID order 10, 20, 30, not in the order of insertion. A row with a nonzero IsDos, 7
  // as well as 1, fills only DosCrc, and both spellings of the name give the same value. The other
  // row carries its path CRC in all three fields, as the program file does not exist and has no
  // separate short form. The second row with ID 10 belongs to driver 2 and is left out.
  const std::uint32_t expected[3][3] = {{0, 0, 0xBB2FCD69u}, {daemon, daemon, daemon}, {0, 0, 0xBB2FCD69u}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(expected[i][0], sink[i].LongCrc) << "row " << i;
    EXPECT_EQ(expected[i][1], sink[i].ShortCrc) << "row " << i;
    EXPECT_EQ(expected[i][2], sink[i].DosCrc) << "row " << i;
  }
  RecordList<kov::ProcessFilterRecord> none;
  // An unknown driver is an empty result, not a failure.
  EXPECT_EQ(1, store_->EnumProcessFilter(9, &none));
  EXPECT_TRUE(none.empty());
}

TEST_F(MonitorStoreTest, RuleNameNumbers) {
  Open(
      "insert into FileControl (ID,ProcessName,TargetFileName,NameID,Description) values (1,'*','x',11,12);"
      "insert into ApiControl (ID,ProcessName,NameID,Description) values (4464,'*',41,42);");
  // The kind picks the table, here 0 for file rules and 3 for API rules. The class half of the key
  // is ignored, so 0x00010001 and 1 find the same rule.
  const struct {
    int kind;
    kov::RuleKey key;
    int result, name, description;
  } cases[] = {
      {0, 0x00010001u, 1, 11, 12}, {0, 1, 1, 11, 12}, {3, 0x00021170u, 1, 41, 42},  // ID 4464 under class 2
      {3, 70000, 1, 41, 42},  // only the low 16 bits count
      {1, 1, 0, -1, -1},      // no such rule
      {5, 1, 0, -1, -1},      // no such table
      {-1, 1, 0, -1, -1},
  };
  for (const auto& c : cases) {
    // Starting from -1 shows that a failed lookup leaves both outputs untouched.
    int name = -1, description = -1;
    EXPECT_EQ(c.result, store_->GetRuleNameId(c.kind, c.key, &name, &description)) << "kind " << c.kind;
    EXPECT_EQ(c.name, name) << "kind " << c.kind << " key " << c.key;
    EXPECT_EQ(c.description, description) << "kind " << c.kind << " key " << c.key;
  }
}

TEST_F(MonitorStoreTest, ActionRecordsWithTheirItems) {
  Open(
      "insert into ActionRecord (ID,RecordDesc,DeepScan) values (1,501,1), (2,502,0);"
      "insert into ActionItem (RecordID,ActionID,Prarm,MatchType) values"
      " (1,3,'%STARTUP%\\*',1), (2,9,'x',0), (1,4,'\xe4\xb8\xad.vbs',3);");
  RecordList<kov::ActionRecordEntry> sink;
  ASSERT_EQ(1, store_->EnumActionRecords(&sink));
  ASSERT_EQ(2u, sink.size());
  EXPECT_EQ(501, sink[0].RecordDesc);
  EXPECT_EQ(1, sink[0].DeepScan);
  // Items are matched by RecordID: the item of record 2 was inserted between these two and must
  // not appear here.
  ASSERT_EQ(2u, sink[0].Items.size());
  EXPECT_EQ(3, sink[0].Items[0].ActionID);
  // Macros in the parameter are handed out as stored, not expanded.
  EXPECT_EQ("%STARTUP%\\*", sink[0].Items[0].Prarm);
  EXPECT_EQ(1, sink[0].Items[0].MatchType);
  EXPECT_EQ(4, sink[0].Items[1].ActionID);
  EXPECT_EQ("\xe4\xb8\xad.vbs", sink[0].Items[1].Prarm);  // UTF-8, as stored
  EXPECT_EQ(502, sink[1].RecordDesc);
  ASSERT_EQ(1u, sink[1].Items.size());
  EXPECT_EQ(9, sink[1].Items[0].ActionID);
}

// Left tree: 1 (inner) > 2 (leaf, file), 3 (leaf, kind 7). Right tree:
// 10 (inner) > 11 (leaf, file rule 5), 12 (leaf, API rule 6), 13 (leaf, kind
// 7), 14 (leaf, registry); 20 (inner) > 21 (leaf, process, no rule).
const char kTreeRows[] =
    "insert into TreeNodeList (TreeID,ParentTreeID,IsLeaf,IsLeftTree,NameID,MonID) values"
    " (1,0,0,1,100,0), (2,1,1,1,101,0), (3,1,1,1,102,7),"
    " (10,0,0,0,110,0), (11,10,1,0,111,0), (12,10,1,0,112,3), (13,10,1,0,113,7), (14,10,1,0,114,1),"
    " (20,0,0,0,120,0), (21,20,1,0,121,2);"
    "insert into FileControl "
    "(ID,ProcessName,TargetFileName,RuleLevel,DefaultAction,UserAction,UserActive,NameID,"
    "Description,TreeNodeID) values (5,'*','x',1,2,2,1,51,52,11);"
    "insert into ApiControl (ID,ProcessName,RuleLevel,DefaultAction,UserAction,UserActive,NameID,Description,"
    "TreeNodeID) values (6,'*',2,1,0,1,61,62,12);"
    "insert into RegControl (ID,ProcessName,TargetKeyName,RuleLevel,TreeNodeID) values (7,'*','k',0,14);"
    "insert into Version values (3);";

// "TreeID/Kind/RuleID/Active/Action/Changed" of every node, depth first.
std::string Describe(const kov::TreeNode& node) {
  // The node passed in is not printed, only what is below it, so a root serves just as its
  // container. Each entry ends with a space, which is why the expected texts have one before and
  // after a closing bracket.
  std::string text;
  for (const auto& child : node.Children) {
    text += std::to_string(child.TreeID) + "/" + std::to_string(child.Kind) + "/" +
            std::to_string(child.RuleID) + "/" + std::to_string(child.Active) + "/" +
            std::to_string(child.Action) + "/" + std::to_string(child.Changed);
    if (!child.Children.empty()) text += " [" + Describe(child) + "]";
    text += " ";
  }
  return text;
}

TEST_F(MonitorStoreTest, LoadsBothTrees) {
  Open(kTreeRows);
  kov::TreeNode left;
  // The loaders return 0 for a loaded tree as well, so only the content shows whether loading
  // worked.
  EXPECT_EQ(0, store_->LoadLeftTree(&left));
  // Inner nodes are given kind 9. Unlike the right tree, the left one keeps its leaf of kind 7.
  EXPECT_EQ("1/9/0/0/0/0 [2/0/0/0/0/0 3/7/0/0/0/0 ] ", Describe(left));
  EXPECT_EQ(100, left.Children[0].NodeNameID);

  // Changed is 1 when the active state or action at the chosen level differs from the saved user
  // setting. File rule 5 has level 1 and user setting 1/2: level 0 gives 0/2, so it is changed,
  // and level 1 gives 1/2, so it is not. API rule 6 has level 2 and user setting 1/0: level 2
  // gives 1/1, still changed because of the action. Level 4 shows the user setting itself, so
  // nothing is marked.
  const struct {
    int level;
    const char* tree;  // leaf 13 (kind 7) ends the listing of 10's children
  } cases[] = {
      {0, "10/9/0/0/0/0 [11/0/5/0/2/1 12/3/6/0/1/1 ] 20/9/0/0/0/0 [21/2/0/0/0/0 ] "},
      {1, "10/9/0/0/0/0 [11/0/5/1/2/0 12/3/6/0/1/1 ] 20/9/0/0/0/0 [21/2/0/0/0/0 ] "},
      {2, "10/9/0/0/0/0 [11/0/5/1/2/0 12/3/6/1/1/1 ] 20/9/0/0/0/0 [21/2/0/0/0/0 ] "},
      {4, "10/9/0/0/0/0 [11/0/5/1/2/0 12/3/6/1/0/0 ] 20/9/0/0/0/0 [21/2/0/0/0/0 ] "},
  };
  for (const auto& c : cases) {
    kov::TreeNode right;
    EXPECT_EQ(0, store_->LoadRightTree(&right, c.level));
    EXPECT_EQ(c.tree, Describe(right)) << "level " << c.level;
    ASSERT_EQ(2u, right.Children.size());
    // The names come from two places: the node's own number from TreeNodeList, the rule's name and
    // description from the rule table.
    const kov::TreeNode& leaf = right.Children[0].Children[0];
    EXPECT_EQ(51, leaf.RuleNameID);
    EXPECT_EQ(52, leaf.RuleDescription);
    EXPECT_EQ(111, leaf.NodeNameID);
  }
}

TEST_F(MonitorStoreTest, SavingTheLoadedRightTreeWritesExactlyTheChangedLeaves) {
  Open(kTreeRows);
  kov::TreeNode right;
  // At level 1 only leaf 12 is marked: it loads as 0/1 while its user setting is 1/0.
  store_->LoadRightTree(&right, 1);
  // A change behind the store's back to a leaf that is not marked: saving
  // must leave it alone.
  ASSERT_TRUE(kov_test::ExecSql(DbPath(), "update FileControl set UserAction = 9 where ID = 5;"));
  ASSERT_EQ(1, store_->SaveRightTree(&right));
  // A successful save clears the mark of leaf 12, so saving the same tree again would have nothing
  // to write.
  EXPECT_EQ("10/9/0/0/0/0 [11/0/5/1/2/0 12/3/6/0/1/0 ] 20/9/0/0/0/0 [21/2/0/0/0/0 ] ", Describe(right));
  EXPECT_EQ(9, kov_test::QueryInt(DbPath(), "select UserAction from FileControl where ID = 5;"));
  EXPECT_EQ(1, kov_test::QueryInt(DbPath(), "select UserAction from ApiControl where ID = 6;"));
  EXPECT_EQ(0, kov_test::QueryInt(DbPath(), "select UserActive from ApiControl where ID = 6;"));
  // This rule's leaf, 14, comes after the kind 7 leaf and was not loaded, so the save cannot reach
  // it.
  EXPECT_EQ(0, kov_test::QueryInt(DbPath(), "select UserActive from RegControl where ID = 7;"));
  // The user-defined level now equals level 1 for the leaves written.
  kov::TreeNode user;
  store_->LoadRightTree(&user, 4);
  // Leaf 11 now shows the 9 written from outside, and leaf 12 the 0/1 just saved.
  EXPECT_EQ("10/9/0/0/0/0 [11/0/5/1/9/0 12/3/6/0/1/0 ] 20/9/0/0/0/0 [21/2/0/0/0/0 ] ", Describe(user));
}

TEST_F(MonitorStoreTest, AFailedSaveKeepsNothing) {
  // With the registry table gone, saving the registry leaf fails after the file leaf has already
  // been written.
  Open(std::string(kTreeRows) + "drop table RegControl;");
  kov::TreeNode root;
  kov::TreeNode file_leaf;
  file_leaf.IsLeaf = 1;
  file_leaf.Kind = 0;
  file_leaf.RuleID = 5;
  file_leaf.Action = 7;
  file_leaf.Active = 0;
  file_leaf.Changed = 1;
  // The copy takes over Changed, so this leaf is due for writing too.
  kov::TreeNode reg_leaf = file_leaf;
  reg_leaf.Kind = 1;
  reg_leaf.RuleID = 7;
  kov::TreeNode unknown_leaf = file_leaf;
  unknown_leaf.Kind = 8;  // skipped, not written
  // The order sets up the case: the skipped leaf first, then a write that succeeds, then the one
  // that fails.
  root.Children.push_back(unknown_leaf);
  root.Children.push_back(file_leaf);
  root.Children.push_back(reg_leaf);
  EXPECT_EQ(0, store_->SaveRightTree(&root));
  // The user action and active state are back at 2 and 1, so the write of 7 and 0 was undone along
  // with the failed one.
  EXPECT_EQ(2, kov_test::QueryInt(DbPath(), "select UserAction from FileControl where ID = 5;"));
  EXPECT_EQ(1, kov_test::QueryInt(DbPath(), "select UserActive from FileControl where ID = 5;"));
  // A skipped leaf keeps its mark, since nothing was saved for it.
  EXPECT_EQ(1, root.Children[0].Changed);
  EXPECT_EQ(0, root.Children[1].Changed);  // cleared before the failure
  EXPECT_EQ(3, store_->GetVersion());      // the store reopened itself
}

TEST_F(MonitorStoreTest, ALoopInTheTreeIsRefusedWithoutACrash) {
  // Node 0 is its own parent in the left tree, and nodes 5 and 6 are each other's parent in the
  // right one. A loader that followed parents without a limit would never return.
  Open(
      "insert into TreeNodeList (TreeID,ParentTreeID,IsLeaf,IsLeftTree,NameID,MonID) values"
      " (0,0,0,1,1,0), (5,6,0,0,1,0), (6,5,0,0,1,0);"
      "insert into Version values (1);");
  kov::TreeNode left, right;
  // Loading starts below the TreeID of the node passed in, so 5 leads straight into the loop of 5
  // and 6.
  right.TreeID = 5;
  EXPECT_EQ(0, store_->LoadLeftTree(&left));
  EXPECT_EQ(0, store_->LoadRightTree(&right, 4));
  // The store must still answer queries after both refused loads.
  EXPECT_EQ(1, store_->GetVersion());
}

TEST_F(MonitorStoreTest, NullSinksAndNodesAreRefused) {
  Open(kTreeRows);
  EXPECT_EQ(0, store_->EnumProcessFilter(1, nullptr));
  EXPECT_EQ(0, store_->EnumFileRules(nullptr, 3, 3, 2));
  EXPECT_EQ(0, store_->EnumRegRules(nullptr, 3, 3, 2));
  EXPECT_EQ(0, store_->EnumProcRules(nullptr, 3, 3, 2));
  EXPECT_EQ(0, store_->EnumApiRules(nullptr, 3, 3, 2));
  EXPECT_EQ(0, store_->EnumActionRecords(nullptr));
  EXPECT_EQ(0, store_->LoadLeftTree(nullptr));
  EXPECT_EQ(0, store_->LoadRightTree(nullptr, 1));
  EXPECT_EQ(0, store_->SaveRightTree(nullptr));
  int name = -1;
  // Unlike the sinks, an output pointer may be null: the description is dropped and the name is
  // still filled in.
  EXPECT_EQ(1, store_->GetRuleNameId(0, 5, &name, nullptr));
  EXPECT_EQ(51, name);
}

}  // namespace
