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
// in the 64-bit view only (as 64-bit Firefox registers itself).
class LaneTrust : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(::CopyFileA((bin_ + "\\VnUser.db1").c_str(), product_.DataFile("VnUser.db").c_str(), FALSE));
    ASSERT_TRUE(StoredPrograms().empty());
    ASSERT_TRUE(kov_test::WriteFileText(firefox_, "MZ"));
    ASSERT_TRUE(app_path_.Ok());
    library_.Reset(::LoadLibraryA("KovTrust.dll"));
    auto get_object = kov::GetExport<kov::TrustGetDLLObjectFn>(library_.Get(), "GetDLLObject");
    ASSERT_TRUE(get_object);
    EXPECT_EQ(nullptr, get_object(0, 0));
    EXPECT_EQ(nullptr, get_object(kov::kActDefDialogObject + 1, 0));
    list_ = kov::ActDefListFrom(get_object(kov::kActDefListObject, 0));
    ASSERT_NE(nullptr, list_);
    ASSERT_EQ(0, list_->Init(1)) << "KnownApps.xml beside " << bin_;
  }
  void TearDown() override {
    if (!list_) return;
    EXPECT_EQ(0, list_->Uninit());
    EXPECT_EQ(0, list_->Release());
  }

  kov_test::ProductFolders product_;
  kov_test::TempDir apps_;
  const std::string bin_ = kov::ProgramFolder();
  const std::string firefox_ = apps_.File("firefox.exe");
  Key64 app_path_{"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\firefox.exe", firefox_};
  kov::ScopedLibrary library_;
  kov::IActDefList* list_ = nullptr;
};

// The library finds the software of the 64-bit view: the state says it is
// installed and nothing is protected.
TEST_F(LaneTrust, CatalogueObjectFindsSoftwareOfBothViews) {
  int state = -1;
  EXPECT_EQ(0, list_->CheckProtected(&state));
  EXPECT_EQ(0, state) << "Firefox is installed and nothing is protected";
}

// The automatic protection writes the programs found, Firefox of the 64-bit
// view among them, and announces them on the hub (message 219); afterwards
// everything counts as protected.
TEST_F(LaneTrust, UpdateProtectsWhatItFound) {
  EXPECT_EQ(0, list_->Update());
  const std::vector<std::string> stored = StoredPrograms();
  EXPECT_NE(
      std::find_if(stored.begin(), stored.end(),
                   [&](const std::string& name) { return ::lstrcmpiA(name.c_str(), firefox_.c_str()) == 0; }),
      stored.end())
      << "Firefox of the 64-bit view is protected";
  EXPECT_EQ(0, list_->Init(1));
  int state = -1;
  EXPECT_EQ(0, list_->CheckProtected(&state));
  EXPECT_EQ(2, state) << "everything found is protected now";
}

}  // namespace
}  // namespace lane
