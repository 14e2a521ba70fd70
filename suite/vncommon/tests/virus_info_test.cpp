// VnCommon.dll's object 16 as the scanning modules call it: GetDLLObject,
// one pointer back, InitEnv, names by the ids the scan middle layer reports,
// answered from the virus name store of the data folder.
#include <gtest/gtest.h>
#include <windows.h>

#include "kov/virus_info.h"
#include "kov/virus_name_store.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"

namespace kov {
namespace {

TEST(VirusInfo, NamesFromTheStoreOfTheNamesTheEngineReported) {
  kov_test::ProductFolders product;
  const std::string store = product.DataFile(kVirusNameStoreFile);
  char id_one[16], id_two[16];
  snprintf(id_one, sizeof(id_one), "%08X ", VirusIdFromName("Kov.Test.One"));
  snprintf(id_two, sizeof(id_two), "%08X ", VirusIdFromName("Win.Test.Two-1"));
  // Two whole lines, a damaged one, and one a writer has not finished yet.
  ASSERT_TRUE(kov_test::WriteFileText(store, std::string(id_one) + "Kov.Test.One\r\n" + id_two +
                                                 "Win.Test.Two-1\r\nnot a line\r\n" + id_one + "Kov.Te"));
  ScopedLibrary library(LoadLibraryA(kVnCommonLibrary));
  ASSERT_TRUE(library);
  auto get = reinterpret_cast<GetDLLObjectFn>(
      reinterpret_cast<void*>(GetProcAddress(library.Get(), "GetDLLObject")));
  auto release = reinterpret_cast<ReleaseDLLObjectFn>(
      reinterpret_cast<void*>(GetProcAddress(library.Get(), "ReleaseDLLObject")));
  ASSERT_TRUE(get && release);
  EXPECT_EQ(nullptr, get(99, 0));
  void* handed_out = get(kVnCommonVirusInfo, 0);
  ASSERT_NE(nullptr, handed_out);
  EXPECT_EQ(handed_out, get(kVnCommonVirusInfo, 0)) << "one object per loaded library";
  IVirusInfo* info = static_cast<IVirusInfo*>(StepBackObject(handed_out));
  EXPECT_EQ(1, info->InitEnv(nullptr));
  EXPECT_EQ(2, info->GetVirusCount());

  // A name another process adds after InitEnv is found at once.
  VirusNameWriter writer(VirusNameStorePath());
  ASSERT_TRUE(writer.Remember("Kov.Test.Later.UNOFFICIAL"));
  ASSERT_TRUE(writer.Remember("Kov.Test.Later"));  // kept once
  struct {
    const char* engine_name;  // as clamd reports it
    const char* expected;
    uint32_t size;
  } cases[] = {
      {"Kov.Test.One.UNOFFICIAL", "Kov.Test.One", 64},
      {"Win.Test.Two-1", "Win.Test.Two-1", 64},
      {"Kov.Test.Later", "Kov.Test.Later", 64},
      {"Win.Test.Two-1", "Win.Te", 7},  // cut to the buffer
      {"Never.Reported", "", 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.engine_name);
    char name[64];
    memset(name, 'x', sizeof(name));
    EXPECT_EQ(static_cast<int>(strlen(c.expected)),
              info->GetVirusName(VirusIdFromName(c.engine_name), name, c.size, nullptr));
    EXPECT_STREQ(c.expected, name);
  }
  EXPECT_EQ(3, info->GetVirusCount());
  std::string text = kov_test::ReadFileText(store);
  EXPECT_NE(std::string::npos, text.find("Kov.Test.Later")) << text;
  EXPECT_EQ(text.find("Kov.Test.Later"), text.rfind("Kov.Test.Later")) << text;
  EXPECT_EQ(0, release(kVnCommonVirusInfo, nullptr));
  EXPECT_EQ(1, release(kVnCommonVirusInfo, info));
  char name[64];
  EXPECT_EQ(12, info->GetVirusName(VirusIdFromName("Kov.Test.One"), name, sizeof(name), nullptr))
      << "released, the object of the library still answers";
}

}  // namespace
}  // namespace kov
