// Every operation over a database that is not one, has no tables, or is
// read-only returns its failure value (reads of a read-only one work), and
// nothing of the file changes.

#include <functional>
#include <string>

#include "user_store_fixture.h"

using kov::UserRuleStore;

namespace {

// Runs one table of store calls over four states of the database file: plain text, a database
// without tables, no file at all, and a read-only file holding the rows below. Each table entry
// carries two expected results, one for a file without usable tables and one for the read-only
// file. RunAll opens a store, makes the calls in table order and releases the store, after which
// the test looks at the file itself. The last two tests leave the table aside and check that the
// store opens by itself and that a failed SetVersion is undone.
const char kRows[] = R"sql(
insert into Version values (3);
insert into ProcessControlList (ProcessID,ProcessName,UserActive) values (101,'C:\a.exe',1);
insert into ProcessProtectList (ProcessID,ProcessName,UserActive) values (201,'C:\b.exe',1);
insert into ProcessRunList (ProcessID,ProcessName,UserActive) values (301,'C:\c.exe',1);
insert into FileControl (ID,ProcessID,TargetFileName,UserActive,RuleName) values (1,101,'C:\t',1,'r');
insert into ApiControl (ID,ProcessID,UserActive,MonID) values (2,201,1,8);
insert into ProcControl (ID,ProcessID,UserActive,MonID,MD5) values (3,301,1,16,'aa');
insert into MailPort values (110,1,1);
insert into ActiveDefWhiteList values ('C:\w.dll',1,1);
)sql";

struct Operation {
  const char* name;
  std::function<int(UserRuleStore*)> call;
  int broken;     // expected without a usable database
  int read_only;  // expected on a read-only copy of kRows
};

// The calls run after this function has returned, so the lambdas copy the locals they use, and
// only the static ones are shared. Those that fill a list are mutable because they pass their own
// copy of it as the output.
std::vector<Operation> Operations() {
  // Builds a new entry for every call, so one operation cannot alter the input of another. The
  // temporary shared pointer lives until the end of the full expression, which keeps the result of
  // get() valid for the whole store call.
  auto control = [](int op) {
    auto entry = std::make_shared<kov::ProcessControlEntry>();
    entry->Op = op;
    entry->ProcessName = "C:\\new.exe";
    entry->ProcessID = 101;
    kov::FileRuleItem item;
    // The file rule is an insert whatever the op of the entry. An entry with op 0 is still
    // expected to give 1 without a usable database, so its result does not depend on this rule
    // being written.
    item.Op = kov::kOpInsert;
    entry->FileRules.push_back(item);
    return entry;
  };
  kov::RecordList<kov::FileRuleRecord> files;
  kov::RecordList<kov::RegRuleRecord> regs;
  kov::RecordList<kov::ProcRuleRecord> procs;
  kov::RecordList<kov::ApiRuleRecord> apis;
  kov::RecordList<kov::CrcPairRecord> crcs;
  kov::RecordList<kov::MailPortRecord> ports;
  kov::RecordList<kov::ProcessControlEntry> controls;
  kov::RecordList<kov::ProcessProtectEntry> protects;
  kov::RecordList<kov::ProcessRunEntry> runs;
  // Static, like the two lists below, because the lambdas use them without capturing them and run
  // when this function's other locals are gone.
  static kov_test::TextSink texts;
  static kov::StringList modules{"C:\\x.dll"};
  static kov::StringList statements{"insert into MailPort values (1,1,1);"};
  // Fields go in the order active, port, protocol. Port 110 is in kRows with protocol 1, so an
  // update that got through would change a row.
  const kov::MailPortRecord port = {1, 110, 2};
  // Each lambda that uses the array holds its own copy, and GetRuleText writes into that copy. The
  // 16 passed in the call has to stay equal to this size.
  char name[16] = {};
  // Reads give 0 without tables and 1 on the read-only file, while writes give 0 on both.
  // GetVersion differs: it fails with -1, and its read-only result is the 3 stored by kRows. The
  // ids and texts asked for must therefore match kRows, such as program 201 or the mark 'aa' of
  // process rule 3.
  return {
      {"ApplyControlEntry insert", [=](UserRuleStore* s) { return s->ApplyControlEntry(control(1).get()); }, 0, 0},
      {"ApplyControlEntry replace", [=](UserRuleStore* s) { return s->ApplyControlEntry(control(4).get()); }, 0, 0},
      {"ApplyControlEntry update", [=](UserRuleStore* s) { return s->ApplyControlEntry(control(3).get()); }, 0, 0},
      {"ApplyControlEntry delete", [=](UserRuleStore* s) { return s->ApplyControlEntry(control(2).get()); }, 0, 0},
      {"ApplyControlEntry unchanged", [=](UserRuleStore* s) { return s->ApplyControlEntry(control(0).get()); }, 1,
       1},
      {"ApplyProtectEntry",
       [](UserRuleStore* s) {
         kov::ProcessProtectEntry e;
         e.Op = 1;
         return s->ApplyProtectEntry(&e);
       },
       0, 0},
      {"ApplyRunEntry",
       [](UserRuleStore* s) {
         kov::ProcessRunEntry e;
         e.Op = 4;
         return s->ApplyRunEntry(&e);
       },
       0, 0},
      {"EnumControlEntries", [=](UserRuleStore* s) mutable { return s->EnumControlEntries(&controls); }, 0, 1},
      {"EnumProtectEntries", [=](UserRuleStore* s) mutable { return s->EnumProtectEntries(&protects); }, 0, 1},
      {"EnumRunEntries", [=](UserRuleStore* s) mutable { return s->EnumRunEntries(&runs); }, 0, 1},
      {"IsProtectedProcess", [](UserRuleStore* s) { return s->IsProtectedProcess(201); }, 0, 1},
      {"EnumUserFileRules", [=](UserRuleStore* s) mutable { return s->EnumUserFileRules(&files, 4, 4); }, 0, 1},
      {"EnumUserRegRules", [=](UserRuleStore* s) mutable { return s->EnumUserRegRules(&regs, 4, 4); }, 0, 1},
      {"EnumUserProcRules", [=](UserRuleStore* s) mutable { return s->EnumUserProcRules(&procs, 20, 0); }, 0, 1},
      {"EnumUserApiRules", [=](UserRuleStore* s) mutable { return s->EnumUserApiRules(&apis, 12, 0); }, 0, 1},
      {"GetRuleText", [=](UserRuleStore* s) mutable { return s->GetRuleText(0, 1, name, 16, nullptr, 0); }, 0, 1},
      {"EnumMailPorts", [=](UserRuleStore* s) mutable { return s->EnumMailPorts(&ports); }, 0, 1},
      {"UpdateMailPort", [=](UserRuleStore* s) { return s->UpdateMailPort(&port); }, 0, 0},
      {"InsertMailPort", [=](UserRuleStore* s) { return s->InsertMailPort(&port); }, 0, 0},
      {"DelMailPort", [](UserRuleStore* s) { return s->DelMailPort(110); }, 0, 0},
      {"CheckProcRuleMD5", [](UserRuleStore* s) { return s->CheckProcRuleMD5("aa", 3); }, 0, 1},
      {"SetProcRuleMD5", [](UserRuleStore* s) { return s->SetProcRuleMD5("bb", 3); }, 0, 0},
      {"ApplyControlEntries",
       [=](UserRuleStore* s) mutable {
         // The list starts empty and the table is rebuilt for each RunAll, so exactly one entry is
         // applied.
         controls.push_back(*control(1));
         return s->ApplyControlEntries(&controls);
       },
       0, 0},
      {"CountControlRules", [](UserRuleStore* s) { return s->CountControlRules(); }, 0, 1},
      {"CountProtectRules", [](UserRuleStore* s) { return s->CountProtectRules(); }, 0, 1},
      {"CountRunRules", [](UserRuleStore* s) { return s->CountRunRules(); }, 0, 1},
      {"EnumWhiteListModules", [](UserRuleStore* s) { return s->EnumWhiteListModules(0, &texts); }, 0, 1},
      {"AddWhiteListModule", [](UserRuleStore* s) { return s->AddWhiteListModule(0, "C:\\z.dll"); }, 0, 0},
      {"DelWhiteListModule", [](UserRuleStore* s) { return s->DelWhiteListModule(0, "C:\\w.dll"); }, 0, 0},
      {"IsWhiteListModule", [](UserRuleStore* s) { return s->IsWhiteListModule(0, "C:\\y.dll"); }, 0, 1},
      {"AddWhiteListModules", [](UserRuleStore* s) { return s->AddWhiteListModules(0, &modules); }, 0, 0},
      {"ClearWhiteList", [](UserRuleStore* s) { return s->ClearWhiteList(0); }, 0, 0},
      {"EnumWhiteListCrcs", [=](UserRuleStore* s) mutable { return s->EnumWhiteListCrcs(&crcs); }, 0, 1},
      {"EnumProtectedProcessCrcs", [=](UserRuleStore* s) mutable { return s->EnumProtectedProcessCrcs(&crcs); }, 0,
       1},
      {"GetVersion", [](UserRuleStore* s) { return s->GetVersion(); }, -1, 3},
      {"SetVersion", [](UserRuleStore* s) { return s->SetVersion(4, 0, &statements); }, 0, 0},
  };
}

class UserStoreBadDatabaseTest : public kov_test::UserStoreTest {
 protected:
  // Runs every operation on a store opened over the current file; `read_only`
  // picks the expected column.
  void RunAll(bool read_only) {
    store_ = kov_test::NewUserStore();
    ASSERT_TRUE(store_);
    // The result is not checked, because the same helper runs over files that cannot serve as a
    // database. The expected values of the operations cover both outcomes.
    store_->OpenDatabase();
    for (const Operation& op : Operations()) {
      EXPECT_EQ(read_only ? op.read_only : op.broken, op.call(store_.get())) << op.name;
    }
    // Released before the caller reads the file or counts its rows, so that those checks see what
    // the store has left behind.
    store_.reset();
  }
};

TEST_F(UserStoreBadDatabaseTest, FileThatIsNotADatabase) {
  const std::string junk = "this is not a database, just some text that is long enough\r\n";
  ASSERT_TRUE(kov_test::WriteFileText(DbPath(), junk));
  RunAll(false);
  // The text must survive byte for byte: the store may neither overwrite a file it cannot use nor
  // replace it with a new database.
  EXPECT_EQ(junk, kov_test::ReadFileText(DbPath()));
}

TEST_F(UserStoreBadDatabaseTest, DatabaseWithoutTables) {
  ASSERT_TRUE(kov_test::MakeDatabase(DbPath(), ""));
  RunAll(false);
  // sqlite_master has a row for each table and index, so 0 shows that no operation, not even a
  // write, created the tables it missed.
  EXPECT_EQ(0, Count("select count(*) from sqlite_master"));
}

TEST_F(UserStoreBadDatabaseTest, MissingFileIsCreatedEmpty) {
  // No file is put in place first. Opening creates one, and the operations then meet a database
  // without tables, hence the same expected column.
  RunAll(false);
  EXPECT_TRUE(kov_test::FileExists(DbPath()));
  EXPECT_EQ(0, Count("select count(*) from sqlite_master"));
}

TEST_F(UserStoreBadDatabaseTest, ReadOnlyFile) {
  OpenWith(kRows);
  // Added through the store so that the row holds the CRCs it computes. The white list row in
  // kRows has 1 for both, so a lookup by path needs this one for the IsWhiteListModule case to
  // give 1.
  ASSERT_EQ(1, store_->AddWhiteListModule(0, "C:\\y.dll"));
  store_.reset();
  // Wine running as root writes files marked read-only, so the file also
  // carries a write version SQLite does not know: SQLite then opens it read-only.
  std::string before = kov_test::ReadFileText(DbPath());
  // A SQLite file begins with a 100-byte header in which byte 18 is the write version, so this
  // check also keeps the index below in range.
  ASSERT_GT(before.size(), 100u);
  before[18] = 3;
  ASSERT_TRUE(kov_test::WriteFileText(DbPath(), before));
  ASSERT_TRUE(SetFileAttributesA(DbPath().c_str(), FILE_ATTRIBUTE_READONLY));
  RunAll(true);
  // The patched byte is part of the expected text, since it was set in the same string that was
  // written out.
  EXPECT_EQ(before, kov_test::ReadFileText(DbPath()));
  // Windows refuses to delete a file marked read-only, so the mark is removed once the check is
  // done.
  SetFileAttributesA(DbPath().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Before OpenDatabase an operation fails and opens the database by itself, so
// the next one works.
TEST_F(UserStoreBadDatabaseTest, OperationsBeforeOpenReopen) {
  ASSERT_TRUE(kov_test::MakeUserDatabase(DbPath(), kRows));
  store_ = kov_test::NewUserStore();
  ASSERT_TRUE(store_);
  // Program 201 is active in kRows, so this 0 comes from the unopened database and not from a
  // missing row.
  EXPECT_EQ(0, store_->IsProtectedProcess(201));
  EXPECT_EQ(1, store_->IsProtectedProcess(201));
  // Closing brings back the unopened state: the first GetVersion gives its failure value and
  // reopens the file, and the second reads the stored 3.
  store_->CloseDatabase();
  EXPECT_EQ(-1, store_->GetVersion());
  EXPECT_EQ(3, store_->GetVersion());
}

// A list of statements in which the second fails leaves everything as it was.
TEST_F(UserStoreBadDatabaseTest, SetVersionIsAllOrNothing) {
  OpenWith(kRows);
  // The first statement is valid and would add port 1, so only undoing it can leave MailPort with
  // its single row for port 110.
  kov::StringList statements{"insert into MailPort values (1,1,1);", "insert into NoSuchTable values (1);"};
  EXPECT_EQ(0, store_->SetVersion(9, 0, &statements));
  EXPECT_EQ(3, store_->GetVersion());
  EXPECT_EQ(1, Count("select count(*) from MailPort"));
  // The same valid statement alone now succeeds, which shows that the failed call left no
  // transaction open. Ports 110 and 1 make the two rows.
  statements = kov::StringList{"insert into MailPort values (1,1,1);"};
  EXPECT_EQ(1, store_->SetVersion(9, 0, &statements));
  EXPECT_EQ(9, store_->GetVersion());
  EXPECT_EQ(2, Count("select count(*) from MailPort"));
}

}  // namespace
