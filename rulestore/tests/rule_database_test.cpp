// The export and the five common operations, with good and bad databases.

#include "rule_database.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fixture_db.h"
#include "kov/policy_common.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"
#include "monitor_rule_store.h"

namespace {

using kov::MonitorRuleStore;
using kov::RuleDatabase;
using kov::RuleDatabaseFile;
using kov::StringList;

// Lets unique_ptr give the store back through Release instead of delete. It takes the base class
// pointer, to which a MonitorRuleStore pointer converts.
struct StoreRelease {
  void operator()(kov::RuleStore* store) const { store->Release(); }
};
using StorePtr = std::unique_ptr<MonitorRuleStore, StoreRelease>;

// Types 0 and 2 lead to the monitor file, 1 and 3 to the user file, and anything else gives a null
// pointer. 0x10000 is among the bad values because its low 16 bits are 0: an entry point that
// looked at just those bits would take it for type 0.
TEST(KovPolicyEntryTest, TypesGiveTheirStores) {
  kov_test::ProductFolders folders("Kov");
  // The library must stay loaded for as long as a store from it exists, since the store's code
  // lives in it. Each round of the loop releases its store before the library goes at the end of
  // the scope.
  kov::ScopedLibrary library(LoadLibraryA("KovPolicy.dll"));
  ASSERT_TRUE(library) << "KovPolicy.dll beside the test program, error " << GetLastError();
  // The step through void* keeps compilers from warning about a cast between unrelated function
  // types.
  const auto create = reinterpret_cast<kov::CreateKovPolicyInterfaceProc>(
      reinterpret_cast<void*>(GetProcAddress(library.Get(), "CreateKovPolicyInterface")));
  ASSERT_TRUE(create);
  const struct {
    int type;
    std::string file;  // empty: no object
  } cases[] = {
      {0, folders.InstallFile("VnMon.db")},
      {2, folders.InstallFile("VnMon.db")},
      {1, folders.DataFile("VnUser.db")},
      {3, folders.DataFile("VnUser.db")},
      {4, ""},
      {-1, ""},
      {5, ""},
      {0x10000, ""},
  };
  for (const auto& c : cases) {
    // With both files gone, a store that opened the wrong one would find a new, empty database and
    // report version -1 instead of the expected number.
    DeleteFileA(folders.InstallFile("VnMon.db").c_str());
    DeleteFileA(folders.DataFile("VnUser.db").c_str());
    kov::RuleStore* store = create(c.type);
    if (c.file.empty()) {
      EXPECT_EQ(nullptr, store) << "type " << c.type;
      continue;
    }
    ASSERT_NE(nullptr, store) << "type " << c.type;
    // The database is made after the store but before OpenDatabase, which shows that creating a
    // store does not need the file. The version depends on the type, so type 2 reads 42 here and
    // writes 52 below, and no round can pass on a value left by another.
    ASSERT_TRUE(kov_test::MakeDatabase(c.file, "create table Version (Version integer);",
                                       "insert into Version values (" + std::to_string(40 + c.type) + ");"));
    EXPECT_EQ(1, store->OpenDatabase()) << "type " << c.type;
    EXPECT_EQ(40 + c.type, store->GetVersion()) << "type " << c.type;
    const StringList none;
    EXPECT_EQ(1, store->SetVersion(50 + c.type, 0, &none)) << "type " << c.type;
    store->CloseDatabase();
    // Read back from the file after the store has closed it, so the check sees what was committed
    // and not what the store remembers.
    EXPECT_EQ(50 + c.type, kov_test::QueryInt(c.file, "select Version from Version;")) << "type " << c.type;
    store->Release();
  }
}

// Both database files, opened through RuleDatabase.
class RuleDatabaseTest : public ::testing::TestWithParam<RuleDatabaseFile> {
 protected:
  std::string DbPath() const {
    return GetParam() == RuleDatabaseFile::kMonitor ? folders_.InstallFile("VnMon.db")
                                                    : folders_.DataFile("VnUser.db");
  }
  // Declared before db_, so the folders are registered when db_ is constructed and are still there
  // when it is destroyed. Members go in reverse order of declaration.
  kov_test::ProductFolders folders_{"Kov"};
  RuleDatabase db_{GetParam()};
};

// A result of -1 stands for "no row" and for "no table" alike, while a row with NULL reads as 0.
// Other negative numbers are passed on unchanged, so callers cannot treat each negative version as
// an error: -7 comes back as -7.
TEST_P(RuleDatabaseTest, GetVersionReadsTheFirstRow) {
  const struct {
    const char* name;
    const char* sql;
    int version;
  } cases[] = {
      {"one row", "create table Version (Version integer); insert into Version values (12);", 12},
      {"empty table", "create table Version (Version integer);", -1},
      {"NULL version", "create table Version (Version integer); insert into Version values (NULL);", 0},
      {"two rows",
       "create table Version (Version integer); insert into Version values (3); insert into Version values "
       "(4);",
       3},
      {"no table", "create table Other (a);", -1},
      {"negative", "create table Version (Version integer); insert into Version values (-7);", -7},
  };
  for (const auto& c : cases) {
    // The file is made anew for each case, so the object has to let go of the previous one first.
    db_.Close();
    ASSERT_TRUE(kov_test::MakeDatabase(DbPath(), c.sql)) << c.name;
    ASSERT_EQ(1, db_.Open()) << c.name;
    EXPECT_EQ(c.version, db_.GetVersion()) << c.name;
  }
}

TEST_P(RuleDatabaseTest, GetVersionOnAClosedObjectFailsAndOpensIt) {
  ASSERT_TRUE(kov_test::MakeDatabase(DbPath(), "create table Version (Version integer);",
                                     "insert into Version values (9);"));
  // The first call reports failure although the database is there, but it leaves the object open,
  // so the same call succeeds right after it. A caller that skips Open loses one answer, not the
  // object.
  EXPECT_EQ(-1, db_.GetVersion());
  EXPECT_TRUE(db_.Db().IsOpen());
  EXPECT_EQ(9, db_.GetVersion());
}

TEST_P(RuleDatabaseTest, SetVersionRunsTheBatchInOneTransaction) {
  ASSERT_TRUE(kov_test::MakeDatabase(DbPath(),
                                     "create table Version (Version integer); create table t (a text);",
                                     "insert into Version values (1);"));
  ASSERT_EQ(1, db_.Open());
  // The doubled apostrophe is the SQL way to write one inside a literal. The batch holds complete
  // statements that run as given.
  const StringList good = {"insert into t values ('first');", "insert into t values ('it''s');"};
  EXPECT_EQ(1, db_.SetVersion(2, &good));
  EXPECT_EQ(2, db_.GetVersion());
  EXPECT_EQ(2, kov_test::QueryInt(DbPath(), "select count(*) from t;"));

  // The first statement is valid and the second names a missing table. The count must stay at 2,
  // so the row "third" has to be rolled back and the statement after the failing one must leave
  // nothing behind. The version stays 2 as well, because it belongs to the same transaction.
  const StringList bad = {"insert into t values ('third');", "insert into missing values (1);",
                          "insert into t values ('never');"};
  EXPECT_EQ(0, db_.SetVersion(3, &bad));
  EXPECT_EQ(2, kov_test::QueryInt(DbPath(), "select count(*) from t;"));
  EXPECT_EQ(2, db_.GetVersion());  // usable again after the failure

  // A null batch is allowed and changes just the version.
  EXPECT_EQ(1, db_.SetVersion(4, nullptr));
  EXPECT_EQ(4, db_.GetVersion());
}

TEST_P(RuleDatabaseTest, SetVersionWithoutAVersionTableFailsAndKeepsTheBatchOut) {
  ASSERT_TRUE(kov_test::MakeDatabase(DbPath(), "create table t (a text);"));
  ASSERT_EQ(1, db_.Open());
  const StringList batch = {"insert into t values ('x');"};
  // The batch is valid by itself, and what fails is writing the version. The insert must then be
  // undone too, so a batch can never be stored without the version that goes with it.
  EXPECT_EQ(0, db_.SetVersion(5, &batch));
  EXPECT_EQ(0, kov_test::QueryInt(DbPath(), "select count(*) from t;"));
}

// Open succeeds on a missing file, so its result does not tell whether there are any tables. That
// shows up in the later calls: without a Version table GetVersion gives -1 and SetVersion fails
// rather than creating one.
TEST_P(RuleDatabaseTest, MissingFileIsCreatedEmpty) {
  ASSERT_FALSE(kov_test::FileExists(DbPath()));
  ASSERT_EQ(1, db_.Open());
  EXPECT_EQ(-1, db_.GetVersion());
  EXPECT_EQ(0, db_.SetVersion(1, nullptr));
  EXPECT_TRUE(kov_test::FileExists(DbPath()));
}

TEST_P(RuleDatabaseTest, WithoutARegisteredFolderNothingIsOpened) {
  folders_.RemoveKey();
  EXPECT_EQ(0, db_.Open());
  // GetVersion on a closed object tries to open it, but without the registered folder there is no
  // path to open. The object must stay closed after that attempt.
  EXPECT_EQ(-1, db_.GetVersion());
  EXPECT_FALSE(db_.Db().IsOpen());
}

TEST_P(RuleDatabaseTest, FileThatIsNotADatabaseStaysUntouched) {
  const std::string junk(3000, 'j');
  ASSERT_TRUE(kov_test::WriteFileText(DbPath(), junk));
  ASSERT_EQ(1, db_.Open());  // SQLite reads the file only when it is used
  EXPECT_EQ(-1, db_.GetVersion());
  // This statement needs no existing table, so it would succeed on an empty database. It must fail
  // here because the file's content is not a database, and the junk must not be overwritten with a
  // new one.
  const StringList batch = {"create table t (a);"};
  EXPECT_EQ(0, db_.SetVersion(1, &batch));
  db_.Close();
  EXPECT_EQ(junk, kov_test::ReadFileText(DbPath()));
}

TEST_P(RuleDatabaseTest, ReadOnlyFileCanBeReadButNotChanged) {
  ASSERT_TRUE(kov_test::MakeDatabase(DbPath(), "create table Version (Version integer); create table t (a);",
                                     "insert into Version values (6);"));
  // Read-only by its attribute, and by a handle that lets nobody write (a
  // process running as root under Wine may write despite the attribute).
  ASSERT_TRUE(SetFileAttributesA(DbPath().c_str(), FILE_ATTRIBUTE_READONLY));
  // Sharing for reading alone lets others open the file to read it and refuses them write access
  // while this handle is open. That is why it is held until the database is closed again.
  kov::ScopedFile reader(CreateFileA(DbPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(reader);
  ASSERT_EQ(1, db_.Open());
  EXPECT_EQ(6, db_.GetVersion());
  const StringList batch = {"insert into t values (1);"};
  EXPECT_EQ(0, db_.SetVersion(7, &batch));
  // The refused change must not cost the object its ability to read.
  EXPECT_EQ(6, db_.GetVersion());
  db_.Close();
  // The handle is closed and the attribute cleared once the database is closed, because Windows
  // refuses to delete a file marked read-only and the fixture's folder has to be removable.
  reader.Reset();
  SetFileAttributesA(DbPath().c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(0, kov_test::QueryInt(DbPath(), "select count(*) from t;"));
}

INSTANTIATE_TEST_SUITE_P(BothFiles, RuleDatabaseTest,
                         ::testing::Values(RuleDatabaseFile::kMonitor, RuleDatabaseFile::kUser),
                         [](const ::testing::TestParamInfo<RuleDatabaseFile>& info) {
                           // These names become the last part of the test names, so a failure
                           // shows which of the two files it belongs to.
                           return info.param == RuleDatabaseFile::kMonitor ? "VnMon" : "VnUser";
                         });

// Every monitor operation on databases it cannot use returns its failure
// value and leaves the file as it was.
TEST(MonitorStoreBadInputTest, EveryOperationFailsCleanly) {
  kov_test::ProductFolders folders("Kov");
  const std::string path = folders.InstallFile("VnMon.db");
  const struct {
    const char* name;
    std::string junk;  // the file's bytes, or the schema-less database when empty
  } cases[] = {
      {"not a database", std::string(5000, '\x5a')},
      {"database without tables", ""},
  };
  for (const auto& c : cases) {
    if (c.junk.empty()) {
      ASSERT_TRUE(kov_test::MakeDatabase(path, "create table Unrelated (a);"));
    } else {
      ASSERT_TRUE(kov_test::WriteFileText(path, c.junk));
    }
    // Taken after the file is set up and before the store opens it. The comparison at the end is
    // byte for byte, so even a harmless-looking change to the file fails the test.
    const std::string before = kov_test::ReadFileText(path);
    StorePtr store(kov::NewMonitorRuleStore());
    // Opening succeeds even for junk, since SQLite does not read the file until it is used. Each
    // operation below therefore has to find the problem for itself.
    ASSERT_EQ(1, store->OpenDatabase()) << c.name;
    kov::RecordList<kov::FileRuleRecord> files;
    kov::RecordList<kov::RegRuleRecord> keys;
    kov::RecordList<kov::ProcRuleRecord> procs;
    kov::RecordList<kov::ApiRuleRecord> apis;
    kov::RecordList<kov::ProcessFilterRecord> filter;
    kov::RecordList<kov::ActionRecordEntry> actions;
    EXPECT_EQ(-1, store->GetVersion()) << c.name;
    EXPECT_EQ(0, store->SetVersion(1, 0, nullptr)) << c.name;
    EXPECT_EQ(0, store->EnumProcessFilter(1, &filter)) << c.name;
    EXPECT_EQ(0, store->EnumFileRules(&files, 3, 3, 4)) << c.name;
    EXPECT_EQ(0, store->EnumRegRules(&keys, 1, 3, 2)) << c.name;
    EXPECT_EQ(0, store->EnumProcRules(&procs, 2, 3, 1)) << c.name;
    EXPECT_EQ(0, store->EnumApiRules(&apis, 3, 3, 0)) << c.name;
    // The value -5 is a marker that no lookup is expected to produce. It must still be there
    // afterwards, because a failed lookup leaves its output alone.
    int name = -5, description = -5;
    EXPECT_EQ(0, store->GetRuleNameId(2, 1, &name, &description)) << c.name;
    EXPECT_EQ(-5, name);
    EXPECT_EQ(0, store->EnumActionRecords(&actions)) << c.name;
    kov::TreeNode left, right, root;
    EXPECT_EQ(0, store->LoadLeftTree(&left)) << c.name;
    EXPECT_EQ(0, store->LoadRightTree(&right, 2)) << c.name;
    kov::TreeNode leaf;
    // A leaf marked as changed gives SaveRightTree something to write, so its failure comes from
    // the database and not from a tree without work in it.
    leaf.IsLeaf = 1;
    leaf.Changed = 1;
    root.Children.push_back(leaf);
    EXPECT_EQ(0, store->SaveRightTree(&root)) << c.name;
    // A return value of 0 is not enough: the lists and trees must also be empty, so that a caller
    // never sees part of a result.
    EXPECT_TRUE(files.empty() && keys.empty() && procs.empty() && apis.empty() && filter.empty() &&
                actions.empty() && left.Children.empty() && right.Children.empty())
        << c.name;
    // Release the store before the file is read again, so that anything it might write while
    // closing is part of the comparison.
    store.reset();
    EXPECT_EQ(before, kov_test::ReadFileText(path)) << c.name;
  }
}

TEST(MonitorStoreBadInputTest, OperationsBeforeOpenFailAndThenWork) {
  kov_test::ProductFolders folders("Kov");
  ASSERT_TRUE(
      kov_test::MakeMonitorDatabase(folders.InstallFile("VnMon.db"), "insert into Version values (8);"));
  StorePtr store(kov::NewMonitorRuleStore());
  kov::RecordList<kov::FileRuleRecord> files;
  EXPECT_EQ(0, store->EnumFileRules(&files, 3, 3, 2));  // not open yet: fails, then opens
  EXPECT_EQ(1, store->EnumFileRules(&files, 3, 3, 2));
  EXPECT_EQ(8, store->GetVersion());
  store->CloseDatabase();
  // Closing twice is allowed, and the second call must do no harm. After it the store behaves as
  // it did before the first open: one call fails and opens the database, and the next one works.
  store->CloseDatabase();
  EXPECT_EQ(-1, store->GetVersion());
  EXPECT_EQ(8, store->GetVersion());
}

}  // namespace
