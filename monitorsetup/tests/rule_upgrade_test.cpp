// Applying upgrade files, against a recording rule store (the file logic) and
// against KovPolicy.dll with real databases (the whole road).
#include "rule_upgrade.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "kov/policy_common.h"
#include "kov_test/temp_dir.h"

namespace {

// A rule store that keeps a version and records what it is asked to apply.
// A version with a statement containing "FAIL" fails as a whole.
class RecordingStore final : public kov::RuleStore {
 public:
  // With opens false, OpenDatabase reports failure, which stands for a database that cannot be
  // opened.
  explicit RecordingStore(int version, bool opens = true) : version_(version), opens_(opens) {}

  int OpenDatabase() override {
    open_ = opens_;
    return opens_ ? 1 : 0;
  }
  void CloseDatabase() override {
    open_ = false;
    ++closes_;
  }
  // The tests keep the store on the stack and read its fields after the call, so there is nothing
  // to free here.
  void Release() override {}
  int GetVersion() override { return version_; }
  int SetVersion(int version, int, const kov::StringList* statements) override {
    // Versions may only be set between OpenDatabase and CloseDatabase.
    EXPECT_TRUE(open_);
    std::vector<std::string> texts;
    for (int i = 0; i < statements->Count(); ++i) texts.push_back(statements->At(i));
    // The call is recorded before the FAIL check, so a failed version appears in calls_ while
    // version_ keeps its old value. The texts are copied, so the record does not depend on the
    // caller's list after the call.
    calls_.push_back({version, texts});
    for (const auto& text : texts)
      if (text.find("FAIL") != std::string::npos) return 0;
    version_ = version;
    return 1;
  }

  struct Call {
    int version;
    std::vector<std::string> statements;
  };
  int version_;
  bool opens_;
  bool open_ = false;
  int closes_ = 0;
  std::vector<Call> calls_;
};

// Includes a version that failed, since SetVersion records it first: with a failure in 7 the
// result is 6, 7 although the store stays at 6.
std::vector<int> CalledVersions(const RecordingStore& store) {
  std::vector<int> versions;
  for (const auto& call : store.calls_) versions.push_back(call.version);
  return versions;
}

// Takes a store from version 5 to 8. Starting at 8, at 9 or at the unknown version -1, the same
// text must lead to no call at all.
const char kFiveToEight[] =
    "[INFO]\r\nLastVer=8\r\n"
    "[Ver6]\r\nListCount=2\r\nList0=insert six a\r\nList1=insert six b\r\n"
    "[Ver7]\r\nListCount=1\r\nList0=insert seven\r\n"
    "[Ver8]\r\nListCount=1\r\nList0=insert eight\r\n";

TEST(ApplyUpgradeFile, VersionsInOrderAndWhereTheyStop) {
  // Sections whose names are not exactly "Ver" and a plain number hold FAIL statements: were
  // "Ver07" or "Ver+7" read as 7, the store would refuse it and the version would stay at 6. A bad
  // ListCount works differently from a failing statement: version 7 is not even handed to the
  // store, and the closing move to LastVer is dropped as well.
  const struct {
    const char* what;
    int start_version;
    // A std::string and not a plain pointer, because the case that is no INI file contains zero
    // bytes; its explicit length keeps the text from ending at the first of them.
    std::string file;
    // Ascending by number, not in file order: from 5, the sections Ver8 and Ver6 with LastVer
    // 2147483647 give 6, 8, 2147483647. The absent 7 gets no call. From 20261130, the section
    // 20261120 is already behind the store and is skipped.
    std::vector<int> called;  // versions handed to SetVersion, in order
    // The last version that SetVersion accepted, or start_version when there was no such call.
    int end_version;
  } cases[] = {
      {"5 to 8", 5, kFiveToEight, {6, 7, 8}, 8},
      {"already at the last version", 8, kFiveToEight, {}, 8},
      {"newer than the file", 9, kFiveToEight, {}, 9},
      {"unknown version", -1, kFiveToEight, {}, -1},
      {"error in version 7",
       5,
       "[INFO]\r\nLastVer=8\r\n[Ver6]\r\nListCount=1\r\nList0=ok\r\n"
       "[Ver7]\r\nListCount=2\r\nList0=ok\r\nList1=FAIL here\r\n[Ver8]\r\nListCount=1\r\nList0=ok\r\n",
       {6, 7},
       6},
      {"count 0 sets only the version", 5, "[INFO]\r\nLastVer=6\r\n[Ver6]\r\nListCount=0\r\n", {6}, 6},
      {"no count sets only the version", 5, "[INFO]\r\nLastVer=6\r\n[Ver6]\r\nList0=ignored\r\n", {6}, 6},
      {"no LastVer", 5, "[Ver6]\r\nListCount=1\r\nList0=x\r\n", {}, 5},
      {"negative LastVer", 5, "[INFO]\r\nLastVer=-1\r\n[Ver6]\r\nListCount=1\r\nList0=x\r\n", {}, 5},
      // Files numbered by date skip versions: the present sections in
      // ascending order, then the version moves to "LastVer".
      {"gaps: sections in order, then LastVer",
       5,
       "[INFO]\r\nLastVer=2147483647\r\n[Ver8]\r\nListCount=1\r\nList0=x\r\n[Ver6]\r\nListCount=1\r\nList0="
       "x\r\n",
       {6, 8, 2147483647},
       2147483647},
      {"dated versions",
       20261130,
       "[INFO]\r\nLastVer=20261215\r\n[Ver20261201]\r\nListCount=1\r\nList0=x\r\n"
       "[Ver20261215]\r\nListCount=1\r\nList0=x\r\n[Ver20261120]\r\nListCount=1\r\nList0=old\r\n",
       {20261201, 20261215},
       20261215},
      {"sections above LastVer and odd names are not versions",
       5,
       "[INFO]\r\nLastVer=7\r\n[Ver6]\r\nListCount=1\r\nList0=x\r\n[Ver9]\r\nListCount=1\r\nList0=x\r\n"
       "[Ver7x]\r\nListCount=1\r\nList0=FAIL\r\n[Ver+7]\r\nListCount=1\r\nList0=FAIL\r\n"
       "[Ver07]\r\nListCount=1\r\nList0=FAIL\r\n[Ver]\r\nListCount=1\r\nList0=FAIL\r\n",
       {6, 7},
       7},
      {"no section at all moves to LastVer", 5, "[INFO]\r\nLastVer=9\r\n", {9}, 9},
      {"a failed version keeps LastVer away",
       5,
       "[INFO]\r\nLastVer=9\r\n[Ver6]\r\nListCount=1\r\nList0=x\r\n[Ver8]\r\nListCount=1\r\nList0=FAIL\r\n",
       {6, 8},
       6},
      {"negative count refuses the version",
       5,
       "[INFO]\r\nLastVer=7\r\n[Ver6]\r\nListCount=1\r\nList0=x\r\n[Ver7]\r\nListCount=-3\r\nList0=x\r\n",
       {6},
       6},
      {"huge count refuses the version",
       5,
       "[INFO]\r\nLastVer=7\r\n[Ver6]\r\nListCount=1\r\nList0=x\r\n[Ver7]\r\nListCount=4294967295\r\n",
       {6},
       6},
      {"not an INI file",
       5,
       std::string("\x7f"
                   "ELF\x01\x02\0\0garbage\r\n=\r\n[[[",
                   22),
       {},
       5},
      {"section names ignore case", 5, "[info]\r\nlastver=6\r\n[VER6]\r\nLISTCOUNT=1\r\nLIST0=x\r\n", {6}, 6},
  };
  for (const auto& c : cases) {
    kov_test::TempDir dir;
    const std::string path = dir.File("UpVnMon.dat");
    ASSERT_TRUE(kov_test::WriteFileText(path, c.file)) << c.what;
    RecordingStore store(c.start_version);
    // The result is 1 for failed and refused versions too, so the recorded calls and the final
    // version carry the real check.
    EXPECT_EQ(1, kov::ApplyUpgradeFile(path.c_str(), &store)) << c.what;
    EXPECT_EQ(c.called, CalledVersions(store)) << c.what;
    EXPECT_EQ(c.end_version, store.version_) << c.what;
    // Exactly one close, also where no version was applied or one failed: a database that was
    // opened must not be left open.
    EXPECT_EQ(1, store.closes_) << c.what;
  }
}

// The closing move to "LastVer" runs no statement.
TEST(ApplyUpgradeFile, MoveToLastVersionRunsNoStatements) {
  kov_test::TempDir dir;
  const std::string path = dir.File("UpVnMon.dat");
  ASSERT_TRUE(kov_test::WriteFileText(path,
                                      "[INFO]\r\nLastVer=20261215\r\n[Ver20261201]\r\nListCount=1\r\n"
                                      "List0=insert one\r\n"));
  RecordingStore store(20261130);
  kov::ApplyUpgradeFile(path.c_str(), &store);
  // A fatal check, since the lines below index both calls.
  ASSERT_EQ(2u, store.calls_.size());
  EXPECT_EQ(std::vector<std::string>{"insert one"}, store.calls_[0].statements);
  EXPECT_EQ(20261215, store.calls_[1].version);
  // The closing call still passes a list, only an empty one; SetVersion reads its count without a
  // null check.
  EXPECT_TRUE(store.calls_[1].statements.empty());
}

TEST(ApplyUpgradeFile, StatementsInKeyOrderCutAt511) {
  kov_test::TempDir dir;
  const std::string path = dir.File("UpVnUser.dat");
  // 29 characters up to the bracket, 600 digits and the closing bracket make 630. The cut at 511
  // keeps 482 of the digits and loses the closing bracket.
  const std::string long_statement = "insert into MailPort values (" + std::string(600, '1') + ")";
  ASSERT_TRUE(kov_test::WriteFileText(path,
                                      "[INFO]\r\nLastVer=2\r\n[Ver2]\r\nListCount=4\r\nList2=third\r\n"
                                      "List0=first\r\nList1=" +
                                          long_statement + "\r\n"));
  RecordingStore store(1);
  kov::ApplyUpgradeFile(path.c_str(), &store);
  ASSERT_EQ(1u, store.calls_.size());
  const std::vector<std::string>& statements = store.calls_[0].statements;
  // ListCount decides the number of statements, not the keys found: List0 to List2 are present in
  // mixed order, and List3 fills the fourth place with an empty text.
  ASSERT_EQ(4u, statements.size()) << "a missing key is an empty statement";
  EXPECT_EQ("first", statements[0]);
  EXPECT_EQ(long_statement.substr(0, 511), statements[1]);
  EXPECT_EQ("third", statements[2]);
  EXPECT_EQ("", statements[3]);
}

TEST(ApplyUpgradeFile, NothingWithoutFileStoreOrDatabase) {
  kov_test::TempDir dir;
  const std::string path = dir.File("UpVnMon.dat");
  RecordingStore no_file(5);
  EXPECT_EQ(1, kov::ApplyUpgradeFile(path.c_str(), &no_file));
  // Without an upgrade file the database is not opened and closed at all; a run that got as far as
  // opening it would count one close.
  EXPECT_EQ(0, no_file.closes_);

  // The file exists from here on, so each of the next calls has a single reason to do nothing: no
  // store, no path, or a folder as path.
  ASSERT_TRUE(kov_test::WriteFileText(path, kFiveToEight));
  EXPECT_EQ(1, kov::ApplyUpgradeFile(path.c_str(), nullptr));
  EXPECT_EQ(1, kov::ApplyUpgradeFile(nullptr, &no_file));
  EXPECT_EQ(1, kov::ApplyUpgradeFile(dir.Path().c_str(), &no_file)) << "a folder is no upgrade file";

  // The file offers versions 6 to 8 to a store at 5, so only the failed open can keep calls_
  // empty.
  RecordingStore closed(5, false);
  EXPECT_EQ(1, kov::ApplyUpgradeFile(path.c_str(), &closed));
  EXPECT_TRUE(closed.calls_.empty());
  EXPECT_EQ(5, closed.version_);
}

TEST(RestoreRuleDatabases, CopiesShippedDatabasesEachOnItsOwn) {
  kov_test::ProductFolders product;
  kov_test::TempDir monitor;
  // In the blocked case this name is a folder, otherwise a file, which is why the loop clears it
  // with both DeleteFileA and RemoveDirectoryA.
  const std::string kept = product.DataFile("VnUser.db.old");
  const struct {
    const char* what;
    // The two copies lie in different places: the monitor one in the folder passed to
    // RestoreRuleDatabases, the user one in the product's data folder.
    bool monitor_copy, user_copy;
    bool old_blocked;        // "VnUser.db.old" cannot be written (a folder of that name)
    // The live user rules are replaced only once they have been kept: with the old file blocked,
    // VnUser.db stays "live user" even though a shipped copy is there.
    const char* user_after;  // VnUser.db afterwards
    const char* kept_after;  // VnUser.db.old afterwards ("" when absent)
  } cases[] = {
      {"both", true, true, false, "shipped user", "live user"},
      {"no monitor copy", false, true, false, "shipped user", "live user"},
      {"no user copy", true, false, false, "live user", ""},
      {"previous file cannot be kept", true, true, true, "live user", ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(kov_test::WriteFileText(product.InstallFile("VnMon.db"), "live monitor"));
    ASSERT_TRUE(kov_test::WriteFileText(product.DataFile("VnUser.db"), "live user"));
    ::DeleteFileA(monitor.File("VnMon.db1").c_str());
    ::DeleteFileA(product.DataFile("VnUser.db1").c_str());
    ::DeleteFileA(kept.c_str());
    ::RemoveDirectoryA(kept.c_str());
    if (c.monitor_copy) kov_test::WriteFileText(monitor.File("VnMon.db1"), "shipped monitor");
    if (c.user_copy) kov_test::WriteFileText(product.DataFile("VnUser.db1"), "shipped user");
    // A folder of the same name makes writing the kept file fail.
    if (c.old_blocked) {
      ASSERT_TRUE(::CreateDirectoryA(kept.c_str(), nullptr)) << c.what;
    }

    kov::RestoreRuleDatabases(monitor.Path().c_str());
    // Depends on monitor_copy alone: a missing user copy or a blocked old file must not hold back
    // the monitor database.
    EXPECT_EQ(c.monitor_copy ? "shipped monitor" : "live monitor",
              kov_test::ReadFileText(product.InstallFile("VnMon.db")))
        << c.what;
    EXPECT_EQ(c.user_after, kov_test::ReadFileText(product.DataFile("VnUser.db"))) << c.what;
    EXPECT_EQ(c.kept_after, kov_test::ReadFileText(kept)) << c.what;
  }
  ::RemoveDirectoryA(kept.c_str());
}

TEST(RestoreRuleDatabases, ASecondRestoreKeepsTheUsersRules) {
  kov_test::ProductFolders product;
  // Stays empty, so there is no monitor copy to restore and only the user database is at work
  // here.
  kov_test::TempDir monitor;
  const std::string live = product.DataFile("VnUser.db"), kept = product.DataFile("VnUser.db.old");
  ASSERT_TRUE(kov_test::WriteFileText(live, "the user's rules"));
  // Written once for three rounds, so a restore must copy the shipped file and not move it away.
  ASSERT_TRUE(kov_test::WriteFileText(product.DataFile("VnUser.db1"), "shipped user"));
  // Each row: what the user has before the restore, what the two files hold after.
  const struct {
    const char* what;
    const char* live_before;  // nullptr: as the previous restore left it
    // In the second round the live file already equals the shipped one. Keeping it would overwrite
    // the user's rules with "shipped user" and lose them, so the old file must stay. In the third
    // round the live file differs again and does replace the kept one.
    const char* kept_after;
  } rounds[] = {
      {"first restore", nullptr, "the user's rules"},
      {"second restore in a row", nullptr, "the user's rules"},
      {"new rules, then a restore", "newer rules", "newer rules"},
  };
  for (const auto& r : rounds) {
    if (r.live_before) {
      ASSERT_TRUE(kov_test::WriteFileText(live, r.live_before)) << r.what;
    }
    kov::RestoreRuleDatabases(monitor.Path().c_str());
    EXPECT_EQ("shipped user", kov_test::ReadFileText(live)) << r.what;
    EXPECT_EQ(r.kept_after, kov_test::ReadFileText(kept)) << r.what;
  }
}

// Names in `folder` that start with "kov" (the temporary files of a copy).
std::vector<std::string> TemporaryFiles(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE find = ::FindFirstFileA((folder + "\\kov*").c_str(), &found);
  // FindFirstFileA reports "nothing found" with INVALID_HANDLE_VALUE, not null; the list is then
  // empty.
  if (find == INVALID_HANDLE_VALUE) return names;
  // The first name has already come from FindFirstFileA, hence a loop that stores before it asks
  // for the next.
  do names.push_back(found.cFileName);
  while (::FindNextFileA(find, &found));
  ::FindClose(find);
  return names;
}

TEST(RestoreRuleDatabases, ADatabaseThatCannotBeReplacedIsLeftAsItWas) {
  kov_test::ProductFolders product;
  kov_test::TempDir monitor;
  // Databases larger than one piece of a copy.
  std::string live_monitor(300 * 1024, 'm'), live_user(300 * 1024, 'u');
  // Replacing as many characters as the text has keeps the size at 300 KiB. Live and shipped data
  // are filled with different letters, so a half-copied file would match neither.
  live_monitor.replace(0, 12, "live monitor");
  live_user.replace(0, 9, "live user");
  const std::string shipped_monitor(300 * 1024, 'M'), shipped_user(300 * 1024, 'U');
  const std::string kept = product.DataFile("VnUser.db.old");
  // The database open in the rule store, as SQLite opens it: others may read
  // and write it, but not replace or delete it under the open connection.
  const struct {
    const char* what;
    bool hold_monitor, hold_user;
  } cases[] = {
      {"monitor database in use", true, false},
      {"user database in use", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both databases and both copies are written anew, since the round before replaced the one
    // that was not held.
    ASSERT_TRUE(kov_test::WriteFileText(product.InstallFile("VnMon.db"), live_monitor));
    ASSERT_TRUE(kov_test::WriteFileText(product.DataFile("VnUser.db"), live_user));
    ASSERT_TRUE(kov_test::WriteFileText(monitor.File("VnMon.db1"), shipped_monitor));
    ASSERT_TRUE(kov_test::WriteFileText(product.DataFile("VnUser.db1"), shipped_user));
    ::DeleteFileA(kept.c_str());
    const std::string held = c.hold_monitor ? product.InstallFile("VnMon.db") : product.DataFile("VnUser.db");
    // Leaving out FILE_SHARE_DELETE is what blocks replacing the file. Reading stays allowed, so
    // the user's rules can still be copied to the old file while the database is held.
    HANDLE holder = ::CreateFileA(held.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    // Without the open handle both databases could be replaced and the case would test nothing.
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);

    kov::RestoreRuleDatabases(monitor.Path().c_str());
    ::CloseHandle(holder);

    // One held database must not stop the other: each row expects one file untouched and one fully
    // replaced.
    EXPECT_EQ(c.hold_monitor ? live_monitor : shipped_monitor,
              kov_test::ReadFileText(product.InstallFile("VnMon.db")));
    EXPECT_EQ(c.hold_user ? live_user : shipped_user, kov_test::ReadFileText(product.DataFile("VnUser.db")));
    // Expected in both rows, so the old file is written even when replacing the user database then
    // fails.
    EXPECT_EQ(live_user, kov_test::ReadFileText(kept)) << "the user's rules are kept beside it";
    // A failed replacement must also clean up its temporary file, in whichever of the two folders
    // it was working.
    EXPECT_TRUE(TemporaryFiles(product.InstallDir()).empty());
    EXPECT_TRUE(TemporaryFiles(product.DataDir()).empty());
  }
}

}  // namespace
