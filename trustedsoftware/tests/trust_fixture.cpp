/*
 * Builds the inputs of the catalogue tests and reads back what they leave in the user store. The
 * XML builders and the registry writer agree on one key layout, so a name given to both Install
 * and SoftXml leads the catalogue element to the installed folder. RuleOf supplies the rule values
 * for both the XML and the expected entries. Store access loads KovPolicy.dll afresh per call, so
 * nothing stays open between a write and a later read.
 */
#include "trust_fixture.h"

#include <windows.h>

#include "fixture_db.h"
#include "kov/win_handles.h"
#include "kov_test/registry_keys.h"

namespace trust_test {
namespace {

// Works one character at a time, so the ampersand of an inserted entity is not escaped again: a&"b
// becomes a&amp;&quot;b. Only these two characters are replaced, which suits double-quoted
// attribute values without angle brackets.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text)
    out += c == '&' ? std::string("&amp;") : c == '"' ? std::string("&quot;") : std::string(1, c);
  return out;
}

// Runs `use` on an opened user store of KovPolicy.dll.
template <typename Use>
void WithStore(Use use) {
  // The library must stay loaded until Release has returned, because the store's code lives in it.
  kov::ScopedLibrary library(LoadLibraryA("KovPolicy.dll"));
  // A failed ASSERT returns from this function only, so `use` is skipped and the caller carries
  // on; Stored then returns an empty list.
  ASSERT_TRUE(library);
  auto create = reinterpret_cast<kov::CreateKovPolicyInterfaceProc>(
      reinterpret_cast<void*>(GetProcAddress(library.Get(), "CreateKovPolicyInterface")));
  ASSERT_NE(create, nullptr);
  auto* store = static_cast<kov::UserRuleStore*>(create(kov::kUserRuleStoreType));
  ASSERT_NE(store, nullptr);
  ASSERT_EQ(store->OpenDatabase(), 1);
  use(store);
  store->CloseDatabase();
  store->Release();
}

}  // namespace

// Everything variable derives from the mark: 7 gives "rule 7" and "guards 7". The active and
// action values must match the literals SoftXml writes.
kov::ApiRuleItem RuleOf(int mark) {
  kov::ApiRuleItem rule;
  rule.Op = kov::kOpInsert;
  rule.UserActive = 1;
  rule.UserAction = 2;
  rule.NtApiMark = mark;
  rule.RuleName = "rule " + std::to_string(mark);
  rule.Description = "guards " + std::to_string(mark);
  return rule;
}

std::string SoftXml(const std::string& name, int soft_id, int kind_id,
                    const std::vector<ProgramSpec>& programs) {
  std::string xml = "<S SoftName=\"" + Escape(name) + "\" RootKey=\"HKEY_CURRENT_USER\" SubKey=\"" +
                    kTestKey + "\\" + Escape(name) + "\" ValueName=\"Path\" IsPath=\"1\" SoftId=\"" +
                    std::to_string(soft_id) + "\" KindId=\"" + std::to_string(kind_id) + "\"><EXELIST>";
  for (const ProgramSpec& program : programs) {
    xml +=
        "<E ExpendPath=\"" + Escape(program.expend_path) + "\" ExeFileName=\"" + Escape(program.exe) + "\">";
    // With rulelist true and no marks an empty RULELIST is written, which differs from leaving the
    // element out.
    if (program.rulelist) {
      xml += "<RULELIST>";
      for (int mark : program.marks) {
        kov::ApiRuleItem rule = RuleOf(mark);
        xml += "<R UserActive=\"1\" UserAction=\"2\" RuleName=\"" + rule.RuleName + "\" RuleDesc=\"" +
               rule.Description + "\" RuleMark=\"" + std::to_string(mark) + "\"/>";
      }
      xml += "</RULELIST>";
    }
    xml += "</E>";
  }
  return xml + "</EXELIST></S>";
}

std::string CatalogueXml(int version, const char* support, const char* unsupport, const char* kinds) {
  std::string xml =
      "<?xml version=\"1.0\"?><SOFTLIST><XmlInfo VersionNo=\"" + std::to_string(version) + "\"/>";
  // Null drops the element, while an empty string still writes an empty one.
  if (kinds) xml += std::string("<SOFTKIND>") + kinds + "</SOFTKIND>";
  if (support) xml += std::string("<SUPPORT>") + support + "</SUPPORT>";
  if (unsupport) xml += std::string("<UNSUPPORT>") + unsupport + "</UNSUPPORT>";
  return xml + "</SOFTLIST>";
}

kov::ProcessProtectEntry LibraryEntry(const std::string& path, const std::vector<int>& marks) {
  kov::ProcessProtectEntry entry;
  entry.Op = kov::kOpInsert;
  entry.ProcessName = path;
  entry.IsOstrel = 1;
  entry.UserActive = 1;
  for (int mark : marks) entry.ApiRules.push_back(RuleOf(mark));
  return entry;
}

// If this assertion fails, the test body is skipped but TearDown still runs.
void TrustTest::SetUp() { ASSERT_TRUE(kov_test::MakeUserDatabase(folders_.DataFile("VnUser.db"))); }

void TrustTest::TearDown() { kov_test::DeleteRegistryTree(HKEY_CURRENT_USER, kTestKey); }

void TrustTest::WriteCatalogue(const std::string& xml) {
  ASSERT_TRUE(kov_test::WriteFileText(HostFile("KnownApps.xml"), xml));
}

kov::trust::TrustFolders TrustTest::Folders() const {
  auto folders = kov::trust::TrustFolders::In(host_.Path(), folders_.DataDir() + "\\");
  folders.xml_reader = kov_test::ProgramFolder() + "\\VNXML.DLL";
  folders.host_folder = kov_test::ProgramFolder();  // where the hub library lies
  return folders;
}

std::unique_ptr<kov::trust::CActDefList> TrustTest::NewList() {
  return std::make_unique<kov::trust::CActDefList>(Folders());
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. The returned
// folder ends in a backslash, exactly as registered, so a program path is this value plus the exe
// name.
std::string TrustTest::Install(const std::string& name, const std::vector<std::string>& exes) {
  std::string folder = apps_.File(name);
  CreateDirectoryA(folder.c_str(), nullptr);
  for (const std::string& exe : exes) EXPECT_TRUE(kov_test::WriteFileText(folder + "\\" + exe, "MZ"));
  std::string key = std::string(kTestKey) + "\\" + name;
  std::string value = folder + "\\";
  EXPECT_TRUE(kov_test::SetRegistryText(HKEY_CURRENT_USER, key, "Path", value));
  return value;
}

std::vector<kov::ProcessProtectEntry> TrustTest::Stored() {
  kov::RecordList<kov::ProcessProtectEntry> entries;
  WithStore([&](kov::UserRuleStore* store) { EXPECT_EQ(store->EnumProtectEntries(&entries), 1); });
  return std::vector<kov::ProcessProtectEntry>(entries.begin(), entries.end());
}

void TrustTest::Store(kov::ProcessProtectEntry entry) {
  // The entry is a copy, so the caller's Op stays unchanged.
  if (entry.Op == kov::kOpUnchanged) entry.Op = kov::kOpInsert;
  WithStore([&](kov::UserRuleStore* store) {
    EXPECT_EQ(store->ApplyProtectEntry(&entry), 1) << entry.ProcessName;
  });
}

// The result points into stored_, so the next call invalidates it. Paths compare without regard to
// case, and the first match wins.
const kov::ProcessProtectEntry* TrustTest::FindStored(const std::string& path) {
  stored_ = Stored();
  for (const auto& entry : stored_)
    if (lstrcmpiA(entry.ProcessName.c_str(), path.c_str()) == 0) return &entry;
  return nullptr;
}

}  // namespace trust_test
