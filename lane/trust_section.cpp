// KovTrust.dll as the suite's programs load it: GetDLLObject (stdcall) hands
// out the catalogue object, whose operations are stdcall too; it reads the
// shipped KnownApps.xml beside the program. ShowDialog is left out: its
// dialog runs on the caller's thread and is closed through the hub, which the
// lane cannot use under emulation.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "kov/act_def_list_api.h"
#include "kov/library_export.h"
#include "kov/program_folder.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"

namespace lane {
namespace {

TEST(LaneTrust, CatalogueObjectReadsTheShippedCatalogue) {
  kov_test::ProductFolders product;
  const std::string bin = kov::ProgramFolder();
  ASSERT_TRUE(::CopyFileA((bin + "\\VnUser.db1").c_str(), product.DataFile("VnUser.db").c_str(), FALSE));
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
  EXPECT_TRUE(state >= 0 && state <= 2) << state;
  EXPECT_EQ(0, list->Uninit());
  EXPECT_EQ(0, list->Release());
}

}  // namespace
}  // namespace lane
