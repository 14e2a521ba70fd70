// KovTrust.dll as the suite's programs load it: GetDLLObject (stdcall) hands
// out the catalogue object, whose operations are stdcall too; it reads the
// shipped KnownApps.xml beside the program and writes the protect list of
// KovPolicy.dll. ShowDialog is left out: its
// dialog runs on the caller's thread and is closed through the hub, which the
// lane cannot use under emulation.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kov/act_def_list_api.h"
#include "kov/library_export.h"
#include "kov/policy_common.h"
#include "kov/program_folder.h"
#include "kov/user_rule_store_api.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"

namespace lane {
namespace {

// The protect list of VnUser.db, through KovPolicy.dll.
std::vector<std::string> StoredPrograms() {
  std::vector<std::string> names;
  kov::ScopedLibrary policy(::LoadLibraryA("KovPolicy.dll"));
  auto create = kov::GetExport<kov::CreateKovPolicyInterfaceProc>(policy.Get(), "CreateKovPolicyInterface");
  if (!create) return names;
  auto* store = static_cast<kov::UserRuleStore*>(create(kov::kUserRuleStoreType));
  if (!store) return names;
  kov::RecordList<kov::ProcessProtectEntry> entries;
  if (store->OpenDatabase()) store->EnumProtectEntries(&entries);
  for (const auto& entry : entries) names.push_back(entry.ProcessName);
  store->CloseDatabase();
  store->Release();
  return names;
}

// A key of the 64-bit registry view (on 64-bit Windows), removed at the end.
class Key64 {
 public:
  Key64(const char* path, const std::string& text) : path_(path) {
    kov::ScopedKey key;
    ok_ = ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                            nullptr, key.Receive(), nullptr) == ERROR_SUCCESS &&
          ::RegSetValueExA(key.Get(), "", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
  }
  ~Key64() {
    kov::ScopedKey key;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path_, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, key.Receive()) ==
        ERROR_SUCCESS)
      ::RegDeleteValueA(key.Get(), "");
  }
  bool Ok() const { return ok_; }

 private:
  const char* path_;
  bool ok_ = false;
};

// The shipped catalogue over an empty protect list, with Firefox registered
// in the 64-bit view only (as 64-bit Firefox registers itself): the library
// finds it, the state says nothing is protected, and the automatic
// protection writes its programs; afterwards everything counts as protected.
TEST(LaneTrust, CatalogueObjectFindsSoftwareOfBothViewsAndProtectsIt) {
  kov_test::ProductFolders product;
  kov_test::TempDir apps;
  const std::string bin = kov::ProgramFolder();
  ASSERT_TRUE(::CopyFileA((bin + "\\VnUser.db1").c_str(), product.DataFile("VnUser.db").c_str(), FALSE));
  ASSERT_TRUE(StoredPrograms().empty());
  const std::string firefox = apps.File("firefox.exe");
  ASSERT_TRUE(kov_test::WriteFileText(firefox, "MZ"));
  Key64 app_path("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\firefox.exe", firefox);
  ASSERT_TRUE(app_path.Ok());

  kov::ScopedLibrary library(::LoadLibraryA("KovTrust.dll"));
  auto get_object = kov::GetExport<kov::TrustGetDLLObjectFn>(library.Get(), "GetDLLObject");
  ASSERT_TRUE(get_object);
  EXPECT_EQ(nullptr, get_object(0, 0));
  EXPECT_EQ(nullptr, get_object(kov::kActDefDialogObject + 1, 0));
  kov::IActDefList* list = kov::ActDefListFrom(get_object(kov::kActDefListObject, 0));
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(0, list->Init(1)) << "KnownApps.xml beside " << bin;
  int state = -1;
  EXPECT_EQ(0, list->CheckProtected(&state));
  EXPECT_EQ(0, state) << "Firefox is installed and nothing is protected";
  EXPECT_EQ(0, list->Update());
  const std::vector<std::string> stored = StoredPrograms();
  EXPECT_NE(
      std::find_if(stored.begin(), stored.end(),
                   [&](const std::string& name) { return ::lstrcmpiA(name.c_str(), firefox.c_str()) == 0; }),
      stored.end())
      << "Firefox of the 64-bit view is protected";
  EXPECT_EQ(0, list->Init(1));
  EXPECT_EQ(0, list->CheckProtected(&state));
  EXPECT_EQ(2, state) << "everything found is protected now";
  EXPECT_EQ(0, list->Uninit());
  EXPECT_EQ(0, list->Release());
}

}  // namespace
}  // namespace lane
