// The user's protect rules when something fails on the way: a catalogue that
// cannot be read changes nothing, a write the store refuses leaves the old
// entry whole and stops the pass, a folder that cannot be recorded removes
// nothing. Every case reads VnUser.db back through KovPolicy.dll afterwards.
#include <windows.h>

#include <functional>
#include <map>

#include "fixture_db.h"
#include "kov/hub_client.h"
#include "kov_test/registry_keys.h"
#include "trust_fixture.h"

namespace trust_test {
namespace {

constexpr int kFail = static_cast<int>(0x80004005);

// Each stored program as "path: marks (rule IDs)", for comparing whole stores.
std::map<std::string, std::string> Snapshot(const std::vector<kov::ProcessProtectEntry>& entries) {
  std::map<std::string, std::string> snapshot;
  for (const auto& entry : entries) {
    std::string rules;
    for (const auto& rule : entry.ApiRules)
      rules += std::to_string(rule.NtApiMark) + "(" + std::to_string(rule.ID) + ") ";
    snapshot[entry.ProcessName] = std::to_string(entry.IsOstrel) + std::to_string(entry.Modify) +
                                  std::to_string(entry.UserActive) + ": " + rules;
  }
  return snapshot;
}

std::vector<int> MarksOf(const kov::ProcessProtectEntry* entry) {
  std::vector<int> marks;
  if (entry)
    for (const auto& rule : entry->ApiRules) marks.push_back(rule.NtApiMark);
  return marks;
}

// The store refuses a rule of mark 99, or every removal of a program.
constexpr char kRefuseMark99[] =
    "create trigger refuse_mark after insert on ApiControl when new.NtApiMark = 99 "
    "begin select raise(abort, 'refused'); end;";
constexpr char kRefuseRemoval[] =
    "create trigger refuse_removal before delete on ProcessProtectList "
    "begin select raise(abort, 'refused'); end;";

class ProtectFailureTest : public TrustTest {
 protected:
  std::string Db() const { return folders_.DataFile("VnUser.db"); }
  void Refuse(const char* trigger) { ASSERT_TRUE(kov_test::ExecSql(Db(), trigger)); }
};

TEST_F(ProtectFailureTest, ACatalogueThatCannotBeReadChangesNothing) {
  std::string dir = Install("Kept", {"kept.exe"});
  Store(LibraryEntry(dir + "kept.exe", {1, 2}));
  Store(LibraryEntry(apps_.File("Gone\\gone.exe"), {3}));  // no longer catalogued: stale after a good load
  const auto before = Snapshot(Stored());
  ASSERT_EQ(before.size(), 2u);
  const std::string soft = SoftXml("Kept", 1, 1, {{"kept.exe", {1, 2, 5}}});
  const std::string whole = CatalogueXml(7, soft.c_str());

  const struct {
    const char* name;
    std::string xml;  // empty: no catalogue file
    bool no_reader;
  } cases[] = {
      {"no catalogue file", "", false},
      {"damaged catalogue", whole.substr(0, whole.size() / 2), false},
      {"no SOFTKIND", CatalogueXml(7, soft.c_str(), "", nullptr), false},
      {"no UNSUPPORT", CatalogueXml(7, soft.c_str(), nullptr), false},
      {"no XML reader", whole, true},
  };
  for (const auto& c : cases) {
    DeleteFileA(HostFile("KnownApps.xml").c_str());
    if (!c.xml.empty()) WriteCatalogue(c.xml);
    auto folders = Folders();
    if (c.no_reader) folders.xml_reader = host_.File("VNXML.DLL");
    for (int dw_param : {0, 1, 2}) {
      ASSERT_TRUE(WritePrivateProfileStringA("Option", "Enable", "1", DefApps().c_str()));
      kov::trust::CActDefList list(folders);
      EXPECT_EQ(list.Init(dw_param), kFail) << c.name << ", dwParam " << dw_param;
      EXPECT_FALSE(list.Loaded()) << c.name;
      list.CheckProtected();
      for (int i = 0; i < static_cast<int>(list.Software().size()); ++i) list.SelectSoftware(i, 1);
      EXPECT_EQ(list.Update(0), 0) << c.name << ": nothing to apply";
      kov::IActDefList* api = &list;
      EXPECT_EQ(api->Update(), kFail) << c.name;
      EXPECT_EQ(list.ChangeInstallFolder(0, dir), 0) << c.name;
      EXPECT_EQ(Snapshot(Stored()), before) << c.name << ", dwParam " << dw_param;
      EXPECT_EQ(GetPrivateProfileIntA("RuleVersion", "VerNo", -1, DefApps().c_str()), -1) << c.name;
    }
  }

  // The whole catalogue: comparing alone reads only; the check removes the stale entry.
  WriteCatalogue(whole);
  auto list = NewList();
  ASSERT_EQ(list->Init(1), 0);
  list->CompareWithStore();
  EXPECT_EQ(Snapshot(Stored()), before) << "comparing writes nothing";
  list->CheckProtected();
  EXPECT_EQ(FindStored(apps_.File("Gone\\gone.exe")), nullptr);
  EXPECT_EQ(MarksOf(FindStored(dir + "kept.exe")), (std::vector<int>{1, 2}));
}

// Software in catalogue order, each with one program; the pass of automatic
// mode meets a refused write at "Refused".
TEST_F(ProtectFailureTest, ARefusedWriteStopsThePassAndKeepsTheOldEntry) {
  const struct {
    const char* name;
    std::vector<int> stored;     // marks stored before; empty: none
    std::vector<int> catalogue;  // marks in the catalogue
    std::vector<int> after;      // marks stored after the failed pass
  } software[] = {
      {"Before", {}, {3}, {3}},           // written before the failure
      {"Refused", {1}, {1, 99}, {1}},     // the replace fails: the old entry stays whole
      {"NewRefused", {}, {99}, {}},       // never reached
      {"After", {}, {4}, {}},             // never reached: the pass stopped
      {"AfterStored", {1}, {1, 5}, {1}},  // never reached: not replaced
  };
  std::string support;
  std::map<std::string, std::string> paths;
  int id = 1;
  for (const auto& s : software) {
    std::string exe = std::string(s.name) + ".exe";
    std::string dir = Install(s.name, {exe});
    paths[s.name] = dir + exe;
    if (!s.stored.empty()) Store(LibraryEntry(dir + exe, s.stored));
    support += SoftXml(s.name, id++, 1, {{exe, s.catalogue}});
  }
  WriteCatalogue(CatalogueXml(5, support.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Option", "Enable", "1", DefApps().c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("RuleVersion", "VerNo", "4", DefApps().c_str()));
  const auto refused_before = *FindStored(paths["Refused"]);
  Refuse(kRefuseMark99);

  MonitorSink sink;
  kov::HubClient monitor;
  ASSERT_NE(monitor.Open(kov_test::ProgramFolder().c_str(), "KovGuardD.exe", &sink), 0);
  auto list = NewList();
  ASSERT_EQ(list->Init(2), 0);
  list->CheckProtected();
  kov::IActDefList* api = list.get();
  EXPECT_EQ(api->Update(), kFail) << "a refused write is reported";

  for (size_t i = 0; i < std::size(software); ++i) {
    const auto& s = software[i];
    EXPECT_EQ(MarksOf(FindStored(paths[s.name])), s.after) << s.name;
    const auto& soft = list->Software()[i];
    EXPECT_EQ(soft.Programs[0].InStore, s.after.empty() ? 0 : 1) << s.name << ": InStore shows the store";
    EXPECT_EQ(soft.HasRules, s.after.empty() ? 0 : 1) << s.name;
  }
  const auto* refused_after = FindStored(paths["Refused"]);
  ASSERT_NE(refused_after, nullptr);
  EXPECT_EQ(refused_after->ApiRules[0].ID, refused_before.ApiRules[0].ID) << "the very rule row is kept";
  EXPECT_EQ(list->Software()[1].Programs[0].StoredRuleIds, std::vector<int>{refused_before.ApiRules[0].ID});
  EXPECT_EQ(kov_test::QueryInt(Db(), "select count(*) from ApiControl where NtApiMark in (4, 5, 99)"), 0);
  EXPECT_EQ(GetPrivateProfileIntA("RuleVersion", "VerNo", -1, DefApps().c_str()), 4)
      << "the catalogue's version is not recorded: the next update tries again";

  // The store takes everything again: the next automatic pass completes and records the version.
  ASSERT_TRUE(kov_test::ExecSql(Db(), "drop trigger refuse_mark;"));
  auto again = NewList();
  ASSERT_EQ(again->Init(2), 0);
  again->CheckProtected();
  EXPECT_EQ(static_cast<kov::IActDefList*>(again.get())->Update(), 0);
  for (const auto& s : software) EXPECT_EQ(MarksOf(FindStored(paths[s.name])), s.catalogue) << s.name;
  EXPECT_EQ(GetPrivateProfileIntA("RuleVersion", "VerNo", -1, DefApps().c_str()), 5);

  // One 219 for each pass that wrote something (the failed pass wrote "Before").
  ASSERT_TRUE(sink.WaitFor(2));
  EXPECT_EQ(sink.Received().size(), 2u);
}

TEST_F(ProtectFailureTest, ARefusedRemovalKeepsTheProgramWithItsRules) {
  const std::string held = SoftXml("Held", 1, 1, {{"held.exe", {1, 2}}});
  const std::string other = SoftXml("Other", 2, 1, {{"other.exe", {1}}});
  const struct {
    const char* name;
    std::string catalogue;
    std::function<int(kov::trust::CActDefList*)> act;  // the pass that removes; its result
    int result;
  } cases[] = {
      {"unticked in the dialog", CatalogueXml(1, held.c_str()),
       [](kov::trust::CActDefList* list) {
         list->SelectSoftware(0, 0);
         return list->Update(0);
       },
       0},
      {"unsupported in automatic mode", CatalogueXml(1, "", held.c_str()),
       [](kov::trust::CActDefList* list) { return list->Update(1); }, 0},
      {"no longer catalogued: the check's clean-up", CatalogueXml(1, other.c_str()),
       [](kov::trust::CActDefList*) { return 0; }, 0},
  };
  for (const auto& c : cases) {
    kov_test::DeleteRegistryTree(HKEY_CURRENT_USER, kTestKey);
    ASSERT_TRUE(DeleteFileA(Db().c_str()));
    SetUp();
    std::string dir = Install("Held", {"held.exe"});
    Store(LibraryEntry(dir + "held.exe", {1, 2}));
    WriteCatalogue(c.catalogue);
    const auto before = Snapshot(Stored());
    Refuse(kRefuseRemoval);
    auto list = NewList();
    ASSERT_EQ(list->Init(1), 0) << c.name;
    list->CheckProtected();
    EXPECT_EQ(c.act(list.get()), c.result) << c.name << ": the refusal is reported";
    EXPECT_EQ(Snapshot(Stored()), before) << c.name << ": program and rules stay together";
    EXPECT_EQ(kov_test::QueryInt(Db(), "select count(*) from ApiControl"), 2) << c.name;
  }
}

TEST_F(ProtectFailureTest, AFolderThatCannotBeRecordedRemovesNothing) {
  std::string dir = Install("Moved", {"moved.exe"});
  Store(LibraryEntry(dir + "moved.exe", {1}));
  WriteCatalogue(CatalogueXml(1, SoftXml("Moved", 2, 1, {{"moved.exe", {1}}}).c_str()));
  kov_test::TempDir elsewhere;
  std::string new_folder = elsewhere.Path() + "\\";
  ASSERT_TRUE(kov_test::WriteFileText(new_folder + "moved.exe", "MZ"));
  // The user's folder file cannot be written: a folder stands in its place.
  ASSERT_TRUE(CreateDirectoryA(HostFile("KnownAppsUser.ini").c_str(), nullptr));
  const auto before = Snapshot(Stored());

  auto list = NewList();
  ASSERT_EQ(list->Init(1), 0);
  list->CheckProtected();
  EXPECT_EQ(list->ChangeInstallFolder(0, new_folder), 0) << "refused: the choice was not recorded";
  EXPECT_EQ(Snapshot(Stored()), before);
  EXPECT_EQ(list->Software()[0].InstallDir, dir);
  EXPECT_EQ(list->Software()[0].Programs[0].InStore, 1);
  RemoveDirectoryA(HostFile("KnownAppsUser.ini").c_str());
}

}  // namespace
}  // namespace trust_test
