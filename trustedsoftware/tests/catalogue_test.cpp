// Loading "KnownApps.xml": Init's modes and "VerNo", which elements become
// software and programs, the user's folders, broken catalogues, the export.
#include <windows.h>

#include <iterator>
#include <set>

#include "fixture_db.h"
#include "kov/act_def_list_api.h"
#include "kov/plugin_factory.h"
#include "kov/ui/plugin_interfaces.h"
#include "kov/win_handles.h"
#include "trust_fixture.h"
#include "kov_test/registry_keys.h"

namespace trust_test {
namespace {

// The cast gives the negative int that Init returns; the bare literal is unsigned.
constexpr int kFail = static_cast<int>(0x80004005);

// Runs Init against a catalogue of version 5 with different stored options. Mode 0 records the
// version at once, mode 1 leaves it alone, and the update mode succeeds only when protection is
// enabled and the stored version is below 5.
TEST_F(TrustTest, InitModesAndRecordedVersion) {
  const struct {
    const char* name;
    int dw_param;
    const char* enable;  // [Option] "Enable", null: missing
    const char* ver_no;  // [RuleVersion] "VerNo" before, null: missing
    int result;
    const char* ver_after;  // "" when missing
  } cases[] = {
      {"0 records the version", 0, nullptr, "9", 0, "5"},
      {"0 without a stored version", 0, nullptr, nullptr, 0, "5"},
      {"1 loads without recording", 1, nullptr, "2", 0, "2"},
      {"1 never writes a missing version", 1, nullptr, nullptr, 0, ""},
      {"update with protection off", kov::USERLIB_UPDATE, "0", "2", kFail, "2"},
      {"update without the option", kov::USERLIB_UPDATE, nullptr, "2", kFail, "2"},
      // Recorded only once Update has written the rules (below).
      {"update with an older version", kov::USERLIB_UPDATE, "1", "4", 0, "4"},
      {"update with the same version", kov::USERLIB_UPDATE, "1", "5", kFail, "5"},
      {"update with a newer stored version", kov::USERLIB_UPDATE, "1", "7", kFail, "7"},
  };
  WriteCatalogue(CatalogueXml(5, SoftXml("App", 1, 1, {{"app.exe", {1}}}).c_str()));
  for (const auto& c : cases) {
    // Each case starts without the file, so a null option is really missing and not left over from
    // the case before.
    DeleteFileA(DefApps().c_str());
    if (c.enable) WritePrivateProfileStringA("Option", "Enable", c.enable, DefApps().c_str());
    if (c.ver_no) WritePrivateProfileStringA("RuleVersion", "VerNo", c.ver_no, DefApps().c_str());
    auto list = NewList();
    EXPECT_EQ(list->Init(c.dw_param), c.result) << c.name;
    EXPECT_EQ(list->Software().size(), c.result == 0 ? 1u : 0u)
        << c.name << ": the catalogue is read only on success";
    char ver[32] = {};
    GetPrivateProfileStringA("RuleVersion", "VerNo", "", ver, sizeof(ver), DefApps().c_str());
    EXPECT_STREQ(ver, c.ver_after) << c.name;
    // Only the case with stored version 4 gets here. Init leaves the 4 in place and Update raises
    // it to 5, so an update that stops in between is still due at the next start.
    if (c.dw_param == kov::USERLIB_UPDATE && c.result == 0) {
      EXPECT_EQ(static_cast<kov::IActDefList*>(list.get())->Update(), 0) << c.name;
      GetPrivateProfileStringA("RuleVersion", "VerNo", "", ver, sizeof(ver), DefApps().c_str());
      EXPECT_STREQ(ver, "5") << c.name << ": recorded after the automatic protection";
    }
  }
}

// Loads one catalogue that mixes installed, partly installed, unsupported and malformed elements,
// then checks what each became.
TEST_F(TrustTest, ReadsSoftwareProgramsAndKinds) {
  std::string app = Install("App", {"app.exe", "helper.exe"});
  Install("NoRules", {"tool.exe"});
  // Only the second of its two catalogued programs is created, so the software must count as not
  // installed.
  Install("FirstMissing", {"second.exe"});
  Install("Old", {"old.exe"});
  std::string chosen = Install("Chosen", {"chosen.exe"});
  kov_test::DeleteRegistryTree(
      HKEY_CURRENT_USER,
      (std::string(kTestKey) + "\\Chosen").c_str());  // found only through the user's folder
  // The key is KindId * 1000 + SoftId: kind 3 and id 12 give 3012.
  WritePrivateProfileStringA("SOFTID", "3012", chosen.c_str(), HostFile("KnownAppsUser.ini").c_str());
  std::string support =
      SoftXml("App", 1, 1, {{"app.exe", {1, 2}}, {"helper.exe", {4}}, {"norules.exe", {}, false}}) +
      SoftXml("NoRules", 2, 1, {{"tool.exe", {}, false}}) +
      SoftXml("FirstMissing", 3, 1, {{"first.exe", {}, false}, {"second.exe", {1}}}) +
      SoftXml("Chosen", 12, 3, {{"chosen.exe", {1}}}) +
      "<S SoftName=\"Three attributes\" SoftId=\"9\" KindId=\"1\"><EXELIST><E "
      "ExeFileName=\"x.exe\"><RULELIST>"
      "<R RuleMark=\"1\"/></RULELIST></E></EXELIST></S>";
  // Installed like the others but listed under UNSUPPORT, so it must load with both flags set.
  std::string unsupport = SoftXml("Old", 7, 1, {{"old.exe", {1}}});
  WriteCatalogue(CatalogueXml(1, support.c_str(), unsupport.c_str(),
                              "<K Id=\"1\" KindNameId=\"0\" KindName=\"Browser\"/>"
                              "<K Id=\"2\" KindNameId=\"0\" KindName=\"Mail\"/>"));
  auto list = NewList();
  ASSERT_EQ(list->Init(1), 0);

  const struct {
    const char* name;
    int installed;
    int unsupported;
    size_t programs;
  } expected[] = {
      {"App", 1, 0, 2},                                 // the program without RULELIST is not listed
      {"NoRules", 1, 0, 0}, {"FirstMissing", 0, 0, 1},  // its first program counts although it has no rules
      {"Chosen", 1, 0, 1},  {"Old", 1, 1, 1},
  };
  const auto& software = list->Software();
  ASSERT_EQ(software.size(), std::size(expected)) << "the element with three attributes is ignored";
  // The order matters too: elements under SUPPORT come first in catalogue order, then those under
  // UNSUPPORT.
  for (size_t i = 0; i < software.size(); ++i) {
    EXPECT_EQ(software[i].SoftName, expected[i].name);
    EXPECT_EQ(software[i].Installed, expected[i].installed) << expected[i].name;
    EXPECT_EQ(software[i].Unsupported, expected[i].unsupported) << expected[i].name;
    EXPECT_EQ(software[i].Programs.size(), expected[i].programs) << expected[i].name;
  }
  EXPECT_EQ(software[0].InstallDir, app);
  EXPECT_EQ(software[3].InstallDir, chosen) << "key 3012 of KnownAppsUser.ini";
  const kov::trust::ExeItem& first = software[0].Programs[0];
  // The install folder ends in a backslash, so the file name is appended directly.
  EXPECT_EQ(first.FullPath, app + "app.exe");
  EXPECT_EQ(first.Entry.ProcessName, first.FullPath);
  EXPECT_EQ(first.Entry.IsOstrel, 1);
  EXPECT_EQ(first.Entry.UserActive, 1);
  ASSERT_EQ(first.Entry.ApiRules.size(), 2u);
  // Rules keep their catalogue order: app.exe was given marks 1 and 2, so index 1 holds mark 2 and
  // the texts made for it.
  EXPECT_EQ(first.Entry.ApiRules[1].NtApiMark, 2);
  EXPECT_EQ(first.Entry.ApiRules[1].RuleName, "rule 2");
  EXPECT_EQ(first.Entry.ApiRules[1].Description, "guards 2");
  EXPECT_EQ(first.Entry.ApiRules[1].UserAction, 2);

  const auto& kinds = list->Kinds();
  ASSERT_EQ(kinds.size(), 3u) << "kind 3 is made for the software that names it";
  EXPECT_EQ(kinds.at(1).KindName, "Browser");
  // App, NoRules and FirstMissing. Being installed plays no part in the count, while Old has the
  // same kind but is unsupported.
  EXPECT_EQ(kinds.at(1).SupportedCount, 3) << "the UNSUPPORT element does not count";
  EXPECT_EQ(kinds.at(2).SupportedCount, 0);
  EXPECT_EQ(kinds.at(3).KindName, "");
  EXPECT_EQ(kinds.at(3).SupportedCount, 1);
}

// Each catalogue lacks one required part or is cut short. The software count shows how far reading
// got before Init failed.
TEST_F(TrustTest, BrokenCataloguesFail) {
  std::string soft = SoftXml("App", 1, 1, {{"app.exe", {1}}});
  const struct {
    const char* name;
    std::string xml;
    size_t software;  // what was read before the failure
  } cases[] = {
      {"no UNSUPPORT", CatalogueXml(1, soft.c_str(), nullptr), 1},
      {"no SUPPORT", CatalogueXml(1, nullptr, soft.c_str()), 0},
      {"no SOFTKIND", CatalogueXml(1, soft.c_str(), "", nullptr), 0},
      {"no XmlInfo", "<SOFTLIST><SOFTKIND/><SUPPORT>" + soft + "</SUPPORT><UNSUPPORT/></SOFTLIST>", 0},
      {"another top element", "<APPS><SOFTLIST/></APPS>", 0},
      {"damaged", CatalogueXml(1, soft.c_str()).substr(0, 120), 0},
      {"no software at all", CatalogueXml(1, "", ""), 0},
  };
  for (const auto& c : cases) {
    WriteCatalogue(c.xml);
    auto list = NewList();
    EXPECT_EQ(list->Init(1), kFail) << c.name;
    EXPECT_EQ(list->Software().size(), c.software) << c.name;
  }

  WriteCatalogue(CatalogueXml(1, soft.c_str()));
  auto folders = kov::trust::TrustFolders::In(host_.Path(), folders_.DataDir() + "\\");  // no reader there
  kov::trust::CActDefList no_reader(folders);
  EXPECT_EQ(no_reader.Init(1), kFail) << "VNXML.DLL missing";
  // A valid catalogue was written just before, so the deletion alone explains the failure.
  DeleteFileA(HostFile("KnownApps.xml").c_str());
  EXPECT_EQ(NewList()->Init(1), kFail) << "catalogue missing";
}

// The catalogue is parsed once for the process and kept while its bytes stay
// the same: a rewrite of the same size in the same instant is read again, by
// a new list and by a list loaded again, and a damaged one is never kept.
TEST_F(TrustTest, TheCatalogueIsParsedAgainOnlyWhenItChanged) {
  Install("AppA", {"a.exe"});
  Install("AppB", {"b.exe"});
  const std::string a = CatalogueXml(1, SoftXml("AppA", 1, 1, {{"a.exe", {1}}}).c_str());
  const std::string b = CatalogueXml(1, SoftXml("AppB", 1, 1, {{"b.exe", {1}}}).c_str());
  // Equal sizes are a precondition: with different ones, a check of the file size alone would pass
  // this test.
  ASSERT_EQ(a.size(), b.size());
  // Gives an empty name for an empty list, so that a failed load shows up as a mismatch instead of
  // an access out of range.
  const auto name = [](const kov::trust::CActDefList& list) {
    return list.Software().empty() ? std::string() : list.Software()[0].SoftName;
  };
  WriteCatalogue(a);
  auto first = NewList();
  ASSERT_EQ(first->Init(1), 0);
  auto second = NewList();
  ASSERT_EQ(second->Init(1), 0);
  // The second list is a separate object, so the parsed catalogue it uses must be shared between
  // lists.
  EXPECT_FALSE(second->LastLoadTimes().Parsed) << "the same bytes are not parsed again";
  EXPECT_EQ(name(*second), "AppA");

  WriteCatalogue(b);
  ASSERT_EQ(second->Init(1), 0);
  EXPECT_TRUE(second->LastLoadTimes().Parsed);
  EXPECT_EQ(name(*second), "AppB") << "the same list loaded again";
  // Returns to the first content after the second was loaded, so a result still held from b would
  // show up as the wrong name.
  WriteCatalogue(a);
  auto third = NewList();
  ASSERT_EQ(third->Init(1), 0);
  EXPECT_EQ(name(*third), "AppA") << "a new list";
  ASSERT_EQ(third->Software()[0].Programs.size(), 1u);
  // Whether files exist is a fact about the disk, not the catalogue, so it must not come from the
  // kept parse.
  EXPECT_EQ(third->Software()[0].Programs[0].Exists, 1) << "detection runs on every load";

  WriteCatalogue(a.substr(0, 120));
  EXPECT_EQ(NewList()->Init(1), kFail) << "damaged";
  // This list held good data from its last load; the failure must clear its loaded state rather
  // than leave the old one standing.
  EXPECT_EQ(third->Init(1), kFail) << "damaged, loaded again";
  EXPECT_FALSE(third->Loaded());
  // The same bytes as before the damage: the failed loads must not keep this list from loading
  // again.
  WriteCatalogue(a);
  EXPECT_EQ(third->Init(1), 0);
  EXPECT_EQ(name(*third), "AppA");
}

// Checks the real catalogue beside the test program for gaps that would only show at run time:
// missing registry keys, nameless kinds, software without programs and programs without rules.
TEST_F(TrustTest, ShippedCatalogueIsComplete) {
  auto folders = kov::trust::TrustFolders::In(kov_test::ProgramFolder(), folders_.DataDir() + "\\");
  kov::trust::CActDefList list(folders);
  ASSERT_EQ(list.Init(1), 0);
  std::set<int> keys;
  int supported = 0;
  for (const auto& soft : list.Software()) {
    supported += soft.Unsupported ? 0 : 1;
    EXPECT_NE(soft.RootKey, nullptr) << soft.SoftName;
    EXPECT_FALSE(soft.SubKey.empty()) << soft.SoftName;
    // insert reports false for a key already present. Kind 3 with id 12 and kind 2 with id 1012
    // would both give 3012 and share one user folder entry.
    EXPECT_TRUE(keys.insert(soft.KindId * 1000 + soft.SoftId).second)
        << soft.SoftName << ": its user folder key is taken";
    EXPECT_FALSE(list.Kinds().at(soft.KindId).KindName.empty()) << soft.SoftName;
    // Stops the test here, because the loop below would pass without checking anything if there
    // were no programs.
    ASSERT_FALSE(soft.Programs.empty()) << soft.SoftName;
    for (const auto& program : soft.Programs)
      EXPECT_FALSE(program.Entry.ApiRules.empty()) << program.ExeFileName;
  }
  EXPECT_GE(supported, 24) << "a few dozen well-known programs";
}

// Goes through the DLL's exported function as a host would: first the dialog object, then the
// catalogue object over a full round of load, check, update and check again.
TEST_F(TrustTest, ExportHandsOutTheCatalogueAndDialogObjects) {
  kov::ScopedLibrary library(LoadLibraryA("KovTrust.dll"));
  ASSERT_TRUE(library);
  auto get = reinterpret_cast<kov::TrustGetDLLObjectFn>(
      reinterpret_cast<void*>(GetProcAddress(library.Get(), "GetDLLObject")));
  ASSERT_NE(get, nullptr);
  // Zero and the number after the dialog object must both give null rather than some object.
  EXPECT_EQ(get(0, 0), nullptr);
  EXPECT_EQ(get(kov::kActDefDialogObject + 1, 0), nullptr);
  // The dialog object: its main interface, as a host steps back to it.
  auto* dialog = static_cast<kov::ui::IPluginDialog*>(kov::StepBackObject(get(kov::kActDefDialogObject, 0)));
  ASSERT_NE(dialog, nullptr);
  char name[32] = {};
  EXPECT_EQ(dialog->GetModuleName(name, sizeof(name)), 0);
  EXPECT_STREQ(name, "UserRule");
  kov::ui::PanelWindow* window = nullptr;
  EXPECT_EQ(dialog->GetWindowInterface(0, &window), 0);
  EXPECT_NE(window, nullptr);
  // The objects' code lives in the DLL, so both are released before the library handle goes out of
  // scope.
  EXPECT_EQ(dialog->Release(0), 0);
  kov::IActDefList* list = kov::ActDefListFrom(get(kov::kActDefListObject, 0));
  ASSERT_NE(list, nullptr);
  // The shipped catalogue beside the test program, as a suite program would
  // load it, over an empty protect list: which of its software this machine
  // has decides the state, and the automatic protection must then cover all
  // of it.
  kov::trust::CActDefList here(
      kov::trust::TrustFolders::In(kov_test::ProgramFolder(), folders_.DataDir() + "\\"));
  // This list only supplies the expected numbers: the result depends on the machine, so it is
  // worked out from the same catalogue instead of being fixed.
  ASSERT_EQ(here.Init(1), 0);
  size_t installed = 0, programs = 0;
  for (const auto& soft : here.Software())
    if (soft.Installed && !soft.Unsupported) {
      ++installed;
      // Counts the programs of installed, supported software only, the set Update is expected to
      // protect.
      programs += soft.Programs.size();
    }
  // The later count is compared with the whole store, so an entry left from elsewhere would spoil
  // it.
  ASSERT_TRUE(Stored().empty());
  ASSERT_EQ(list->Init(1), 0);
  int state = -1;
  EXPECT_EQ(list->CheckProtected(&state), 0);
  // With nothing installed there is nothing left to protect, and the state is then kAllProtected.
  EXPECT_EQ(state, installed > 0 ? kov::trust::kNothingProtected : kov::trust::kAllProtected)
      << installed << " catalogued software installed here, none protected";
  EXPECT_EQ(list->Update(), 0);
  EXPECT_EQ(Stored().size(), programs) << "one entry per program of the installed software";
  // Loads again, so the second check starts from the stored rules and not from what the list held
  // during Update.
  EXPECT_EQ(list->Init(1), 0);
  EXPECT_EQ(list->CheckProtected(&state), 0);
  EXPECT_EQ(state, kov::trust::kAllProtected) << "everything installed is protected now";
  EXPECT_EQ(list->Uninit(), 0);
  EXPECT_EQ(list->Release(), 0);
}

}  // namespace
}  // namespace trust_test
