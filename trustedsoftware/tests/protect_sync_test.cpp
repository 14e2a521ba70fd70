// Keeping the stored protect list in step: CheckProtected's comparison and
// clean-up, ProtectState, Update in automatic and dialog mode, a folder the
// user chooses, and the monitor service told through the hub.
#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "fixture_db.h"
#include "kov/commhub.h"
#include "kov/hub_client.h"
#include "trust_fixture.h"
#include "kov_test/registry_keys.h"

namespace trust_test {
namespace {

using kov::trust::CActDefList;

// Answers the replace question from a script and records who was asked.
class ScriptedQuestion : public kov::trust::ReplaceQuestion {
 public:
  // The answers are used in order, one for each question.
  explicit ScriptedQuestion(std::vector<int> answers) : answers_(std::move(answers)) {}
  // The name is added first, so the count is already that of the current question: with {1, 3, 1}
  // the second call sees 2 and returns answers_[1], which is 3. Past the end of the script the
  // answer is not to replace, so an unplanned question changes no entry but still shows in asked.
  int Ask(const char* soft_name) override {
    asked.emplace_back(soft_name);
    return asked.size() <= answers_.size() ? answers_[asked.size() - 1] : kDontReplace;
  }
  // Read by the test after Update, to count the questions.
  std::vector<std::string> asked;

 private:
  std::vector<int> answers_;
};

// Five catalogued programs each show one outcome of the comparison, and two stored entries outside
// the catalogue show what the clean-up may delete. The catalogue, the folders and the store must
// all be in place before Init and CheckProtected run.
TEST_F(TrustTest, CheckProtectedComparesAndRemovesStaleEntries) {
  std::string user = Install("UserApp", {"user.exe"});
  std::string same = Install("SameApp", {"same.exe"});
  std::string modified = Install("ModifiedApp", {"modified.exe"});
  std::string changed = Install("ChangedApp", {"changed.exe"});
  std::string gone = apps_.File("Gone\\gone.exe");

  // The marks equal the catalogue's, so a comparison of rules alone would call this entry
  // unchanged. IsOstrel 0 has to win over that.
  kov::ProcessProtectEntry user_entry = LibraryEntry(user + "user.exe", {1});
  user_entry.IsOstrel = 0;  // made by the user
  Store(user_entry);
  // Stored in upper case, with the rules in another order.
  std::string upper = same + "SAME.EXE";
  // Changes the text in place, folder part included. Together with the order 4, 1, 2 against the
  // catalogue's 1, 2, 4 it shows that neither letter case nor rule order counts as a difference.
  CharUpperA(&upper[0]);
  Store(LibraryEntry(upper, {4, 1, 2}));
  kov::ProcessProtectEntry modified_entry = LibraryEntry(modified + "modified.exe", {1});
  // Still marked as the library's entry, but changed by the user. That is enough for it to be
  // treated like one the user made.
  modified_entry.Modify = 1;
  Store(modified_entry);
  Store(LibraryEntry(changed + "changed.exe", {1}));
  Store(LibraryEntry(gone, {1}));
  // Differs from the other uncatalogued entry in its owner, so the owner alone decides which of
  // the two is deleted.
  kov::ProcessProtectEntry user_gone = LibraryEntry(apps_.File("Gone\\mine.exe"), {1});
  user_gone.IsOstrel = 0;
  Store(user_gone);

  // The order here is the order of Software(), and the expected rows below are matched to it by
  // index. Move both together.
  std::string support = SoftXml("UserApp", 1, 1, {{"user.exe", {1}}}) +
                        SoftXml("SameApp", 2, 1, {{"same.exe", {1, 2, 4}}}) +
                        SoftXml("ModifiedApp", 3, 1, {{"modified.exe", {1}}}) +
                        SoftXml("ChangedApp", 4, 1, {{"changed.exe", {1, 2}}}) +
                        SoftXml("Unprotected", 5, 1, {{"none.exe", {1}}});
  WriteCatalogue(CatalogueXml(1, support.c_str()));
  Install("Unprotected", {"none.exe"});
  auto list = NewList();
  ASSERT_EQ(list->Init(1), 0);
  // Four of the five programs have an entry and "Unprotected" has none, so the overall result is
  // neither extreme.
  EXPECT_EQ(list->CheckProtected(), kov::trust::kPartlyProtected);

  // kRulesMissing covers two situations that in_store keeps apart: ChangedApp has an entry that
  // lacks mark 2, while Unprotected has no entry at all.
  const struct {
    const char* name;
    int rule_changed;
    int in_store;
    int user_modified;
  } expected[] = {
      {"UserApp", kov::trust::kRulesUserOwned, 1, 1},     {"SameApp", kov::trust::kRulesSame, 1, 0},
      {"ModifiedApp", kov::trust::kRulesUserOwned, 1, 1}, {"ChangedApp", kov::trust::kRulesMissing, 1, 0},
      {"Unprotected", kov::trust::kRulesMissing, 0, 0},
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    const auto& soft = list->Software()[i];
    EXPECT_EQ(soft.Programs[0].RuleChanged, expected[i].rule_changed) << expected[i].name;
    EXPECT_EQ(soft.Programs[0].InStore, expected[i].in_store) << expected[i].name;
    EXPECT_EQ(soft.UserModified, expected[i].user_modified) << expected[i].name;
    // The expected value is worked out from the comparison result: 0 there means no update, and
    // anything else asks for one.
    EXPECT_EQ(soft.NeedsUpdate, expected[i].rule_changed != 0 ? 1 : 0) << expected[i].name;
  }
  EXPECT_EQ(FindStored(gone), nullptr) << "the library's entry for a program no longer listed is deleted";
  EXPECT_NE(FindStored(apps_.File("Gone\\mine.exe")), nullptr) << "the user's own entry stays";
  EXPECT_NE(FindStored(user + "user.exe"), nullptr);
}

// With one installed software the overall result equals its own state: 0 when no program is
// stored, 1 when one of the two is, 2 when both are. Which of the two is stored must not matter.
TEST_F(TrustTest, ProtectStateAndOverallResult) {
  const struct {
    const char* name;
    bool first_stored, second_stored;
    int state;
  } cases[] = {
      {"none protected", false, false, 0},
      {"first only", true, false, 1},
      {"second only", false, true, 1},
      {"both", true, true, 2},
  };
  for (const auto& c : cases) {
    // The framework calls SetUp once for the whole test, so each row clears the registry key and
    // the database and calls it again by hand. Deleting the database works only while nothing
    // holds it open, which is why each row's list lives inside the loop.
    kov_test::DeleteRegistryTree(HKEY_CURRENT_USER, kTestKey);
    ASSERT_TRUE(DeleteFileA(folders_.DataFile("VnUser.db").c_str()));
    SetUp();
    std::string dir = Install("Two", {"one.exe", "two.exe"});
    if (c.first_stored) Store(LibraryEntry(dir + "one.exe", {1}));
    if (c.second_stored) Store(LibraryEntry(dir + "two.exe", {1}));
    WriteCatalogue(CatalogueXml(1, SoftXml("Two", 1, 1, {{"one.exe", {1}}, {"two.exe", {1}}}).c_str()));
    auto list = NewList();
    ASSERT_EQ(list->Init(1), 0) << c.name;
    int result = list->CheckProtected();
    EXPECT_EQ(list->Software()[0].ProtectState, c.state) << c.name;
    EXPECT_EQ(result, c.state) << c.name << ": one installed software";
  }

  // Nothing installed: everything counts as protected.
  WriteCatalogue(CatalogueXml(1, SoftXml("Absent", 1, 1, {{"absent.exe", {1}}}).c_str()));
  // The entries of the last row are still stored, but their software is no longer in the
  // catalogue. "Absent" has no installed program that could lack protection, so it does not lower
  // the result.
  auto list = NewList();
  ASSERT_EQ(list->Init(1), 0);
  EXPECT_EQ(list->CheckProtected(), kov::trust::kAllProtected);
}

// Each software stands for one case of the automatic pass: new, outdated, changed by the user, not
// installed and unsupported. No selection is made beforehand, so the pass has to decide by itself.
TEST_F(TrustTest, AutomaticUpdateWritesMissingRulesAndTellsTheMonitor) {
  // Declared before the client that is given its address, so it is destroyed after it.
  MonitorSink sink;
  kov::HubClient monitor;
  // Opened before the update, so that the receiver is already there when the message is sent.
  ASSERT_NE(monitor.Open(kov_test::ProgramFolder().c_str(), "KovGuardD.exe", &sink), 0);

  std::string fresh = Install("Fresh", {"fresh.exe", "helper.exe"});
  std::string outdated = Install("Outdated", {"outdated.exe"});
  std::string users = Install("Users", {"users.exe"});
  std::string old = Install("Old", {"old.exe"});
  Install("Missing", {});  // folder without its program
  Store(LibraryEntry(outdated + "outdated.exe", {1}));
  // Mark 8 is not in the catalogue, which lists mark 1 for this program. If the pass wrongly
  // replaced the entry, the marks would show it.
  kov::ProcessProtectEntry user_entry = LibraryEntry(users + "users.exe", {8});
  user_entry.Modify = 1;
  Store(user_entry);
  Store(LibraryEntry(old + "old.exe", {1}));
  std::string support = SoftXml("Fresh", 1, 1, {{"fresh.exe", {1, 2}}, {"helper.exe", {4}}}) +
                        SoftXml("Outdated", 2, 1, {{"outdated.exe", {1, 2}}}) +
                        SoftXml("Users", 3, 1, {{"users.exe", {1}}}) +
                        SoftXml("Missing", 4, 1, {{"missing.exe", {1}}});
  std::string unsupport = SoftXml("Old", 5, 1, {{"old.exe", {1}}});
  WriteCatalogue(CatalogueXml(1, support.c_str(), unsupport.c_str()));

  auto list = NewList();
  ASSERT_EQ(list->Init(1), 0);
  // Starts at a value that is no result, so a call that leaves it unwritten is noticed. With the
  // pointer, the return value is a status and the result goes into state; without it, the call
  // returns the result itself.
  int state = -1;
  ASSERT_EQ(list->CheckProtected(&state), 0);
  EXPECT_EQ(state, kov::trust::kPartlyProtected);
  // Update without an argument, the automatic mode, is called through the interface and returns 0
  // on success. The dialog's Update(0) returns 1 for that.
  kov::IActDefList* api = list.get();
  EXPECT_EQ(api->Update(), 0);

  const struct {
    const char* name;
    std::string path;
    bool stored;
    std::vector<int> marks;
    int is_ostrel, modify;
  } expected[] = {
      {"never chosen but installed", fresh + "fresh.exe", true, {1, 2}, 1, 0},
      {"its second program", fresh + "helper.exe", true, {4}, 1, 0},
      {"outdated rules replaced", outdated + "outdated.exe", true, {1, 2}, 1, 0},
      {"the user's change stays", users + "users.exe", true, {8}, 1, 1},
      {"not installed", apps_.File("Missing\\missing.exe"), false, {}, 0, 0},
      {"unsupported: the library's entry goes", old + "old.exe", false, {}, 0, 0},
  };
  for (const auto& e : expected) {
    const kov::ProcessProtectEntry* entry = FindStored(e.path);
    ASSERT_EQ(entry != nullptr, e.stored) << e.name;
    // Rows that expect no entry end here. Their remaining columns are placeholders and are not
    // compared.
    if (!entry) continue;
    EXPECT_EQ(entry->IsOstrel, e.is_ostrel) << e.name;
    EXPECT_EQ(entry->Modify, e.modify) << e.name;
    EXPECT_EQ(entry->UserActive, 1) << e.name;
    // Compared as a list, so the marks must also come back in the order given in the catalogue.
    std::vector<int> marks;
    for (const auto& rule : entry->ApiRules) marks.push_back(rule.NtApiMark);
    EXPECT_EQ(marks, e.marks) << e.name;
  }
  // ASSERT rather than EXPECT, because the next line reads the first message and there must be
  // one.
  ASSERT_TRUE(sink.WaitFor(1)) << "message 219 reaches the monitor service";
  EXPECT_EQ(sink.Received()[0], std::make_pair(8u, 8u));

  // A second pass finds everything in step and writes nothing new.
  auto again = NewList();
  // A new object compares with what is really in the store, not with what the first list remembers
  // of its own writes.
  ASSERT_EQ(again->Init(1), 0);
  again->CheckProtected();
  for (const auto& soft : again->Software())
    if (soft.Installed && !soft.Unsupported && soft.SoftName != "Users") {
      // "Users" is left out because it keeps mark 8 where the catalogue has 1, so it does not
      // match.
      EXPECT_EQ(soft.NeedsUpdate, 0) << soft.SoftName;
    }
}

// Answers 1 and 3 settle one software, while 2 and 4 settle the current one and all that follow.
// In {3, 3, 2} the 2 comes at the third question, so it replaces the third entry and leaves the
// first two as they were.
TEST_F(TrustTest, DialogSelectionAsksBeforeReplacing) {
  const struct {
    const char* name;
    std::vector<int> answers;
    size_t asked;                // questions for the three checked software with entries
    std::vector<bool> replaced;  // whether each one's entry has the catalogue's rules afterwards
  } cases[] = {
      {"replace all on the first question", {2}, 1, {true, true, true}},
      {"replace, then don't, then replace", {1, 3, 1}, 3, {true, false, true}},
      {"replace none", {4}, 1, {false, false, false}},
      {"don't replace is asked again", {3, 3, 2}, 3, {false, false, true}},
  };
  for (const auto& c : cases) {
    kov_test::DeleteRegistryTree(HKEY_CURRENT_USER, kTestKey);
    ASSERT_TRUE(DeleteFileA(folders_.DataFile("VnUser.db").c_str()));
    SetUp();
    std::string support;
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
      std::string name = "Had" + std::to_string(i);
      std::string dir = Install(name, {"a.exe"});
      // One rule is stored against two in the catalogue, so the number of rules afterwards tells
      // whether the entry was replaced.
      Store(LibraryEntry(dir + "a.exe", {1}));
      paths.push_back(dir + "a.exe");
      support += SoftXml(name, i + 1, 1, {{"a.exe", {1, 2}}});
    }
    std::string unchecked = Install("Unchecked", {"u.exe"});
    // These rules already match the catalogue, so if this entry disappears it is because of the
    // unticked box and not because of a difference.
    Store(LibraryEntry(unchecked + "u.exe", {1, 2}));
    std::string newly = Install("New", {"n.exe"});
    support += SoftXml("Unchecked", 4, 1, {{"u.exe", {1, 2}}}) + SoftXml("New", 5, 1, {{"n.exe", {1}}});
    WriteCatalogue(CatalogueXml(1, support.c_str()));

    auto list = NewList();
    ScriptedQuestion question(c.answers);
    list->SetReplaceQuestion(&question);
    ASSERT_EQ(list->Init(1), 0) << c.name;
    list->CheckProtected();
    // Ticks the three "Had" software and "New", and unticks index 3, "Unchecked". The indexes
    // follow the order in which the catalogue text was put together.
    for (int i = 0; i < 5; ++i) list->SelectSoftware(i, i != 3);
    EXPECT_EQ(list->SelectSoftware(5, 1), 0) << "outside the list";
    EXPECT_EQ(list->Update(0), 1);

    // Also shows that "New" and "Unchecked" raise no question: neither has an entry to be replaced
    // by a ticked box.
    EXPECT_EQ(question.asked.size(), c.asked) << c.name;
    for (int i = 0; i < 3; ++i) {
      const kov::ProcessProtectEntry* entry = FindStored(paths[i]);
      ASSERT_NE(entry, nullptr) << c.name << ": Had" << i;
      EXPECT_EQ(entry->ApiRules.size(), c.replaced[i] ? 2u : 1u) << c.name << ": Had" << i;
    }
    EXPECT_EQ(FindStored(unchecked + "u.exe"), nullptr) << c.name << ": unchecking deletes without asking";
    EXPECT_NE(FindStored(newly + "n.exe"), nullptr)
        << c.name << ": a checked software without entries is written";
  }
}

// The refused choices come first and must leave the folder, the store and the user's file alone.
// The accepted one then has to change all three.
TEST_F(TrustTest, UserChosenFolder) {
  std::string dir = Install("Moved", {"moved.exe"});
  Store(LibraryEntry(dir + "moved.exe", {1}));
  WriteCatalogue(CatalogueXml(1, SoftXml("Moved", 2, 1, {{"moved.exe", {1}}}).c_str()));
  kov_test::TempDir elsewhere;
  // Holds no moved.exe itself, though one lies a level below in "New". The refusal shows that sub
  // folders are not searched.
  std::string empty_folder = elsewhere.Path() + "\\";
  std::string new_folder = elsewhere.File("New") + "\\";
  CreateDirectoryA(new_folder.c_str(), nullptr);
  ASSERT_TRUE(kov_test::WriteFileText(new_folder + "moved.exe", "MZ"));
  std::string user_ini = HostFile("KnownAppsUser.ini");

  auto list = NewList();
  ASSERT_EQ(list->Init(1), 0);
  list->CheckProtected();
  const struct {
    const char* name;
    int index;
    std::string folder;
  } rejected[] = {
      {"folder without the program", 0, empty_folder},
      {"empty folder text", 0, ""},
      {"index outside the list", 1, new_folder},
  };
  for (const auto& c : rejected) {
    EXPECT_EQ(list->ChangeInstallFolder(c.index, c.folder), 0) << c.name;
    EXPECT_EQ(list->Software()[0].InstallDir, dir) << c.name;
    EXPECT_NE(FindStored(dir + "moved.exe"), nullptr) << c.name << ": nothing changes";
    // The file must not even be created for a refused choice, as the next load would read it.
    EXPECT_FALSE(kov_test::FileExists(user_ini)) << c.name;
  }

  EXPECT_NE(list->ChangeInstallFolder(0, new_folder), 0);
  EXPECT_EQ(list->Software()[0].InstallDir, new_folder);
  EXPECT_EQ(list->Software()[0].Programs[0].FullPath, new_folder + "moved.exe");
  EXPECT_EQ(FindStored(dir + "moved.exe"), nullptr) << "the entry of the old place is removed";
  char stored[MAX_PATH] = {};
  // The default is empty text, so a missing entry fails the comparison below instead of passing
  // unnoticed.
  GetPrivateProfileStringA("SOFTID", "1002", "", stored, MAX_PATH, user_ini.c_str());
  EXPECT_EQ(std::string(stored), new_folder);

  // The next load takes the user's folder.
  auto reloaded = NewList();
  // The first folder still exists and still holds moved.exe, so the recorded choice has to win
  // over the place found by the first load.
  ASSERT_EQ(reloaded->Init(1), 0);
  EXPECT_EQ(reloaded->Software()[0].InstallDir, new_folder);
}

}  // namespace
}  // namespace trust_test
