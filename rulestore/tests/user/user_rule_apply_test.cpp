// Applying process entries and their rule items to "VnUser.db".

#include <string>

#include "user_store_fixture.h"

using kov::ApiRuleItem;
using kov::FileRuleItem;
using kov::ProcessControlEntry;
using kov::ProcessProtectEntry;
using kov::ProcessRunEntry;
using kov::ProcRuleItem;
using kov::RecordList;
using kov::RegRuleItem;
using kov_test::UpperCrc;

namespace {

// The ID keeps its default. An insert writes the new one into the item, while a test that deletes
// or updates has to set the ID itself, since rows are found by it and not by their name.
ApiRuleItem ApiItem(int op, const std::string& name, int mark) {
  ApiRuleItem item;
  item.Op = op;
  item.UserActive = 1;
  item.UserAction = 2;
  item.NtApiMark = mark;
  item.RuleName = name;
  item.Description = name + " description";
  return item;
}

// The target is what tells these items apart, as the rule name and description are the same for
// each. The directory flags are set whatever the target is, even when a test passes the path of a
// file.
FileRuleItem FileItem(int op, const std::string& target) {
  FileRuleItem item;
  item.Op = op;
  item.UserActive = 1;
  item.UserAction = 3;
  item.FileApiMark = 0x11;
  item.RuleName = "file rule";
  item.Description = "file description";
  item.TargetFileName = target;
  item.IsDirectory = 1;
  item.SubDirectory = 1;
  return item;
}

class UserRuleApplyTest : public kov_test::UserStoreTest {};

TEST_F(UserRuleApplyTest, InsertTwiceFailsAndInsertOrReplaceReplaces) {
  OpenWith();
  ProcessProtectEntry entry;
  entry.Op = kov::kOpInsert;
  entry.ProcessName = "C:\\Apps\\Tool.exe";
  entry.UserActive = 1;
  entry.ApiRules.push_back(ApiItem(kov::kOpInsert, "first", 1));
  ASSERT_EQ(1, store_->ApplyProtectEntry(&entry));
  // CRCs are unsigned, but ProcessID and the CRC columns are compared as signed ints, so a value
  // with the top bit set turns negative: 0xBB2FCD69 would be -1154495127. The tests convert their
  // expected values in the same way before they compare or build SQL.
  const int crc = static_cast<int>(UpperCrc("C:\\APPS\\TOOL.EXE"));
  EXPECT_EQ(crc, entry.ProcessID);
  EXPECT_NE(0, entry.ApiRules[0].ID) << "the new rule's ID is written back";
  // A rule row is tied to its entry by ProcessID together with MonID, and the API rules of a
  // protect entry carry MonID 8. The ID in the item must be that of the stored row, because later
  // updates and deletes rely on it.
  EXPECT_EQ(std::to_string(entry.ApiRules[0].ID),
            Text("select ID from ApiControl where MonID = 8 and ProcessID = " + std::to_string(crc)));

  // The same program again: the unique ProcessID refuses it, and nothing of
  // the entry (its rule included) stays.
  entry.ApiRules[0].RuleName = "second";
  // The entry and its item both still say insert, so the second application tries to add both
  // again.
  EXPECT_EQ(0, store_->ApplyProtectEntry(&entry));
  EXPECT_EQ(1, Count("select count(*) from ProcessProtectList"));
  EXPECT_EQ(0, Count("select count(*) from ApiControl where RuleName = 'second'"));

  // Insert or replace: the row of the program is replaced (another spelling
  // of the same name has the same CRC).
  entry.Op = kov::kOpInsertOrReplace;
  entry.ProcessName = "c:\\apps\\tool.EXE";
  // A new value in Modify shows that the row was really replaced and not kept with its old
  // content.
  entry.Modify = 7;
  entry.ApiRules.clear();
  ASSERT_EQ(1, store_->ApplyProtectEntry(&entry));
  EXPECT_EQ(1, Count("select count(*) from ProcessProtectList"));
  EXPECT_EQ("c:\\apps\\tool.EXE", Text("select ProcessName from ProcessProtectList"));
  EXPECT_EQ(7, Count("select Modify from ProcessProtectList"));
}

// A name and texts with apostrophes (and text that looks like SQL) are stored
// as given in every list and read back unchanged.
TEST_F(UserRuleApplyTest, ApostrophesInAllThreeLists) {
  OpenWith();
  const std::string name = "C:\\O'Brien's Tools\\it's.exe";
  // If this text were pasted between quotes into a statement, its apostrophe would end the
  // literal, the rest would drop a table, and "--" would hide what follows. It goes into a
  // different column in each of the lists.
  const std::string text = "x'); drop table FileControl; --";

  ProcessControlEntry control;
  control.Op = kov::kOpInsert;
  control.ProcessName = name;
  control.UserActive = 1;
  control.FileRules.push_back(FileItem(kov::kOpInsert, "C:\\it's\\" + text));
  RegRuleItem reg;
  reg.Op = kov::kOpInsert;
  reg.RuleName = text;
  reg.TargetKeyName = "HKLM\\Software\\O'Key";
  control.RegRules.push_back(reg);
  ASSERT_EQ(1, store_->ApplyControlEntry(&control));

  ProcessProtectEntry protect;
  protect.Op = kov::kOpInsert;
  // The same program is put in each of the three lists. The unique ProcessID holds within one
  // list, so these inserts must not get in each other's way.
  protect.ProcessName = name;
  protect.ApiRules.push_back(ApiItem(kov::kOpInsert, text, 1));
  ASSERT_EQ(1, store_->ApplyProtectEntry(&protect));

  ProcessRunEntry run;
  run.Op = kov::kOpInsert;
  run.ProcessName = name;
  ProcRuleItem proc;
  proc.Op = kov::kOpInsert;
  proc.ParentProcName = "C:\\it's\\parent.exe";
  proc.Description = text;
  proc.MD5 = "ab'cd";
  run.ProcRules.push_back(proc);
  ASSERT_EQ(1, store_->ApplyRunEntry(&run));

  RecordList<ProcessControlEntry> controls;
  RecordList<ProcessProtectEntry> protects;
  RecordList<ProcessRunEntry> runs;
  ASSERT_EQ(1, store_->EnumControlEntries(&controls));
  ASSERT_EQ(1, store_->EnumProtectEntries(&protects));
  ASSERT_EQ(1, store_->EnumRunEntries(&runs));
  // The sizes are asserted before any element is touched, because indexing an empty list would end
  // the test program instead of failing the test.
  ASSERT_EQ(1u, controls.size());
  ASSERT_EQ(1u, protects.size());
  ASSERT_EQ(1u, runs.size());
  EXPECT_EQ(name, controls[0].ProcessName);
  EXPECT_EQ(name, protects[0].ProcessName);
  EXPECT_EQ(name, runs[0].ProcessName);
  ASSERT_EQ(1u, controls[0].FileRules.size());
  EXPECT_EQ("C:\\it's\\" + text, controls[0].FileRules[0].TargetFileName);
  ASSERT_EQ(1u, controls[0].RegRules.size());
  EXPECT_EQ(text, controls[0].RegRules[0].RuleName);
  EXPECT_EQ("HKLM\\Software\\O'Key", controls[0].RegRules[0].TargetKeyName);
  ASSERT_EQ(1u, protects[0].ApiRules.size());
  EXPECT_EQ(text, protects[0].ApiRules[0].RuleName);
  ASSERT_EQ(1u, runs[0].ProcRules.size());
  EXPECT_EQ(text, runs[0].ProcRules[0].Description);
  EXPECT_EQ("ab'cd", runs[0].ProcRules[0].MD5);
  // Checks that the table named in the text is still there, which the values read back would not
  // show for each list.
  EXPECT_EQ(1, Count("select count(*) from sqlite_master where name = 'FileControl'"));
}

// Op 2 removes the program from its list but keeps its rules, which show
// again once the program is inserted again.
TEST_F(UserRuleApplyTest, DeleteKeepsRulesForALaterInsert) {
  OpenWith();
  ProcessControlEntry entry;
  entry.Op = kov::kOpInsert;
  entry.ProcessName = "C:\\Apps\\Editor.exe";
  entry.UserActive = 1;
  entry.FileRules.push_back(FileItem(kov::kOpInsert, "C:\\Docs"));
  entry.ApiRules.push_back(ApiItem(kov::kOpInsert, "api", 5));
  ASSERT_EQ(1, store_->ApplyControlEntry(&entry));

  // The two items still say insert. Under a delete they must not be applied, or the counts below
  // would be 2 instead of 1.
  entry.Op = kov::kOpDelete;
  ASSERT_EQ(1, store_->ApplyControlEntry(&entry));
  EXPECT_EQ(0, Count("select count(*) from ProcessControlList"));
  EXPECT_EQ(1, Count("select count(*) from FileControl"));
  EXPECT_EQ(1, Count("select count(*) from ApiControl"));
  RecordList<ProcessControlEntry> listed;
  ASSERT_EQ(1, store_->EnumControlEntries(&listed));
  EXPECT_TRUE(listed.empty());

  // A fresh entry without rules and with another spelling. Upper-cased, the name gives the same
  // CRC and so the same ProcessID, which is the link that brings the old rules back.
  ProcessControlEntry again;
  again.Op = kov::kOpInsert;
  again.ProcessName = "C:\\APPS\\EDITOR.EXE";
  again.UserActive = 1;
  ASSERT_EQ(1, store_->ApplyControlEntry(&again));
  ASSERT_EQ(1, store_->EnumControlEntries(&listed));
  ASSERT_EQ(1u, listed.size());
  ASSERT_EQ(1u, listed[0].FileRules.size());
  EXPECT_EQ("C:\\Docs", listed[0].FileRules[0].TargetFileName);
  ASSERT_EQ(1u, listed[0].ApiRules.size());
  // The same ID as at the first insert shows that the row was kept all along and not written
  // again.
  EXPECT_EQ(entry.ApiRules[0].ID, listed[0].ApiRules[0].ID);
}

// Op 2 with items marked Op 2 removes the program and those rules in one
// transaction; items with any other Op are not applied then.
TEST_F(UserRuleApplyTest, DeleteTakesTheMarkedRulesAlong) {
  OpenWith();
  ProcessProtectEntry entry;
  entry.Op = kov::kOpInsert;
  entry.ProcessName = "C:\\Apps\\Mail.exe";
  entry.UserActive = 1;
  entry.ApiRules.push_back(ApiItem(kov::kOpInsert, "first", 5));
  entry.ApiRules.push_back(ApiItem(kov::kOpInsert, "second", 6));
  ASSERT_EQ(1, store_->ApplyProtectEntry(&entry));

  ProcessProtectEntry removal;
  removal.Op = kov::kOpDelete;
  // The program is identified by its ProcessID alone, as the name is left empty here. The value
  // comes from the earlier insert, which wrote it back into the entry.
  removal.ProcessID = entry.ProcessID;
  removal.ApiRules.push_back(ApiItem(kov::kOpDelete, "first", 5));
  // A rule is deleted by its ID, so a matching name and mark would not be enough.
  removal.ApiRules[0].ID = entry.ApiRules[0].ID;
  removal.ApiRules.push_back(ApiItem(kov::kOpInsert, "not applied", 7));
  ASSERT_EQ(1, store_->ApplyProtectEntry(&removal));
  EXPECT_EQ(0, Count("select count(*) from ProcessProtectList"));
  EXPECT_EQ(1, Count("select count(*) from ApiControl"));
  // With the total of 1 above, this settles all three rules: "second" is the one left, "first" is
  // gone, and "not applied" was never written.
  EXPECT_EQ(1, Count("select count(*) from ApiControl where RuleName = 'second'"));
}

// Items of an applied entry: Op 0 is left alone, 1 inserts, 3 updates, 2
// deletes, each by the item's ID; Op 3 on the entry updates Modify and
// UserActive.
TEST_F(UserRuleApplyTest, ItemOperationsInsideAnEntry) {
  OpenWith();
  ProcessControlEntry entry;
  entry.Op = kov::kOpInsert;
  entry.ProcessName = "C:\\Apps\\Mail.exe";
  entry.UserActive = 1;
  entry.FileRules.push_back(FileItem(kov::kOpInsert, "C:\\Keep"));
  entry.FileRules.push_back(FileItem(kov::kOpInsert, "C:\\Change"));
  entry.FileRules.push_back(FileItem(kov::kOpInsert, "C:\\Drop"));
  ASSERT_EQ(1, store_->ApplyControlEntry(&entry));
  // The IDs were written back by the insert. They are saved now so that the checks can find each
  // row even after its item has changed.
  const int keep = entry.FileRules[0].ID, change = entry.FileRules[1].ID, drop = entry.FileRules[2].ID;
  EXPECT_TRUE(keep != change && change != drop && keep != drop);

  entry.Op = kov::kOpUpdate;
  entry.Modify = 1;
  entry.UserActive = 0;
  entry.FileRules[0].Op = kov::kOpUnchanged;
  // A new target in an item marked unchanged. If the item were written in spite of its Op, the row
  // would no longer read "C:\Keep".
  entry.FileRules[0].TargetFileName = "C:\\Not written";
  entry.FileRules[1].Op = kov::kOpUpdate;
  entry.FileRules[1].TargetFileName = "C:\\Changed";
  entry.FileRules[1].FileApiMark = 0x22;
  entry.FileRules[2].Op = kov::kOpDelete;
  // An item with an unknown Op is passed over and does not make the entry fail.
  entry.FileRules.push_back(FileItem(5, "C:\\Unknown op"));
  ASSERT_EQ(1, store_->ApplyControlEntry(&entry));

  EXPECT_EQ(1, Count("select Modify from ProcessControlList"));
  EXPECT_EQ(0, Count("select UserActive from ProcessControlList"));
  const std::string by_id = "select TargetFileName from FileControl where ID = ";
  EXPECT_EQ("C:\\Keep", Text(by_id + std::to_string(keep)));
  EXPECT_EQ("C:\\Changed", Text(by_id + std::to_string(change)));
  EXPECT_EQ(0x22, Count("select FileApiMark from FileControl where ID = " + std::to_string(change)));
  EXPECT_EQ("<none>", Text(by_id + std::to_string(drop)));
  // Three rules were there and one was deleted. A count of 2 also shows that the item with the
  // unknown Op was not inserted.
  EXPECT_EQ(2, Count("select count(*) from FileControl"));
}

// The stored CRCs of file targets and parent programs are those of the long
// and the short form; a key path's CRC is that of the upper-cased path.
TEST_F(UserRuleApplyTest, StoredCrcsOfTargetsParentsAndKeys) {
  OpenWith();
  const std::string folder = folders_.DataFile("Long Folder Name");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::string file = folder + "\\Long File Name.exe";
  // The file must exist before the entry is applied, because the short form that FileSCRC is taken
  // from can be had only for an existing file.
  ASSERT_TRUE(kov_test::WriteFileText(file, "x"));
  char short_form[MAX_PATH] = {};
  ASSERT_NE(0u, GetShortPathNameA(file.c_str(), short_form, MAX_PATH));
  // If both forms were the same, the check of FileSCRC below could not tell the short form from
  // the long one.
  ASSERT_NE(file, short_form) << "the system gives a short form";

  ProcessControlEntry entry;
  entry.Op = kov::kOpInsert;
  entry.ProcessName = "C:\\Apps\\Crc.exe";
  entry.FileRules.push_back(FileItem(kov::kOpInsert, file));
  RegRuleItem reg;
  reg.Op = kov::kOpInsert;
  // The key path is 333 characters long: 33 of readable text and 300 of "k". Only the first 260
  // count for its CRC, so the expected value is taken from a substring. The mixed case shows that
  // the path is upper-cased before it is hashed.
  reg.TargetKeyName = "HKEY_LOCAL_MACHINE\\Software\\Mixed" + std::string(300, 'k');
  entry.RegRules.push_back(reg);
  ProcRuleItem proc;
  proc.Op = kov::kOpInsert;
  proc.ParentProcName = "C:\\No Such Folder\\parent.exe";
  entry.ProcRules.push_back(proc);
  ASSERT_EQ(1, store_->ApplyControlEntry(&entry));

  // The queries need no condition, since each of the rule tables holds exactly one row in this
  // test.
  EXPECT_EQ(static_cast<int>(UpperCrc(file)), Count("select FileLCRC from FileControl"));
  EXPECT_EQ(static_cast<int>(UpperCrc(short_form)), Count("select FileSCRC from FileControl"));
  EXPECT_EQ(static_cast<int>(UpperCrc(reg.TargetKeyName.substr(0, 260))),
            Count("select KeyPathCRC from RegControl"));
  const int parent = static_cast<int>(UpperCrc(proc.ParentProcName));
  EXPECT_EQ(parent, Count("select ParentLCRC from ProcControl"));
  EXPECT_EQ(parent, Count("select ParentSCRC from ProcControl")) << "no short form: the long CRC";
  EXPECT_EQ(4, Count("select MonID from ProcControl"));
}

// A statement that fails inside an entry abandons the whole entry; the store
// reopens its database and the next operation works.
TEST_F(UserRuleApplyTest, FailureAbandonsTheEntryAndTheStoreWorksAfterwards) {
  // With ApiControl gone, just the API item is bound to fail. The program row and the file rule
  // are valid by themselves, so their absence afterwards shows that the entry is one transaction.
  OpenWith("drop table ApiControl;");
  ProcessControlEntry entry;
  entry.Op = kov::kOpInsert;
  entry.ProcessName = "C:\\Apps\\Half.exe";
  entry.FileRules.push_back(FileItem(kov::kOpInsert, "C:\\Written first"));
  entry.ApiRules.push_back(ApiItem(kov::kOpInsert, "no table", 1));
  // A marker value. If the file rule's insert wrote a new ID into the item before the rollback,
  // the old value has to be put back, or the caller would hold the ID of a row that does not
  // exist.
  entry.FileRules[0].ID = -5;
  EXPECT_EQ(0, store_->ApplyControlEntry(&entry));
  EXPECT_EQ(0, entry.ProcessID) << "ProcessID is written back only on success";
  EXPECT_EQ(-5, entry.FileRules[0].ID) << "the ID of a row that was rolled back is not kept";
  EXPECT_EQ(0, Count("select count(*) from ProcessControlList"));
  EXPECT_EQ(0, Count("select count(*) from FileControl"));

  // The same entry goes in again without the item that failed, and no call to reopen the store is
  // needed first. This time the IDs are kept and must match the stored row.
  entry.ApiRules.clear();
  EXPECT_EQ(1, store_->ApplyControlEntry(&entry));
  EXPECT_EQ(1, Count("select count(*) from ProcessControlList"));
  EXPECT_EQ(1, Count("select count(*) from FileControl"));
  EXPECT_EQ(std::to_string(entry.FileRules[0].ID), Text("select ID from FileControl"));
}

// The list operations apply every entry, also after a failed one, and say
// whether all of them were applied.
TEST_F(UserRuleApplyTest, ListsApplyEveryEntry) {
  OpenWith();
  RecordList<ProcessRunEntry> runs;
  // The first two names differ in case alone, so they share a ProcessID and the second insert is
  // refused. This puts the failure in the middle of the list, with one good entry on each side of
  // it.
  for (const char* name : {"C:\\a.exe", "C:\\A.EXE", "C:\\b.exe"}) {
    ProcessRunEntry entry;
    entry.Op = kov::kOpInsert;
    entry.ProcessName = name;
    runs.push_back(entry);
  }
  EXPECT_EQ(0, store_->ApplyRunEntries(&runs)) << "one entry failed";
  EXPECT_EQ(2, Count("select count(*) from ProcessRunList")) << "the second spelling of a.exe fails";
  EXPECT_NE(0, runs[2].ProcessID) << "the entry after the failed one is applied";
  EXPECT_EQ(0, runs[1].ProcessID);
  // The entry that failed before is now marked unchanged. It must be skipped without counting as a
  // failure, or the result would be 0 again. Of the two stored programs one is updated and one
  // deleted, which leaves a single row.
  runs[1].Op = kov::kOpUnchanged;
  runs[0].Op = kov::kOpUpdate;
  runs[2].Op = kov::kOpDelete;
  EXPECT_EQ(1, store_->ApplyRunEntries(&runs));
  EXPECT_EQ(1, Count("select count(*) from ProcessRunList"));
  // A null list is reported as a failure, not treated as an empty one.
  EXPECT_EQ(0, store_->ApplyRunEntries(nullptr));
}

}  // namespace
