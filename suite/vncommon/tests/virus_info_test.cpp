// VnCommon.dll's object 16 as the scanning modules call it: GetDLLObject,
// one pointer back, InitEnv, names by the ids the scan middle layer reports.
#include <gtest/gtest.h>
#include <windows.h>

#include "kov/virus_info.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"

namespace kov {
namespace {

TEST(VirusInfo, NamesFromTheSignatureDatabase) {
  kov_test::ProductFolders product;
  kov_test::TempDir signatures;
  ASSERT_TRUE(kov_test::WriteFileText(signatures.File("a.ndb"),
                                      "Kov.Test.One:0:*:414243\r\nKov.Test.Two:0:*:4445\n"));
  ASSERT_TRUE(kov_test::WriteFileText(signatures.File("b.hdb"),
                                      "44d88612fea8a8f36de82e1278abb02f:68:Kov.Test.Hash\n"));
  ASSERT_TRUE(kov_test::WriteFileText(signatures.File("notes.txt"), "Not.A.Signature:1:2\n"));
  ASSERT_TRUE(kov_test::WriteFileText(product.DataFile("KovEngine.ini"),
                                      "[Engine]\r\nSignatures=" + signatures.Path() + "\r\n"));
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
  IVirusInfo* info = static_cast<IVirusInfo*>(StepBackObject(handed_out));
  EXPECT_EQ(1, info->InitEnv(nullptr));
  EXPECT_EQ(3, info->GetVirusCount());
  struct {
    const char* engine_name;  // as clamd reports it
    const char* expected;
    uint32_t size;
  } cases[] = {
      {"Kov.Test.One.UNOFFICIAL", "Kov.Test.One", 64},
      {"Kov.Test.Two", "Kov.Test.Two", 64},
      {"Kov.Test.Hash.UNOFFICIAL", "Kov.Test.Hash", 64},
      {"Kov.Test.Hash", "Kov.Te", 7},  // cut to the buffer
      {"Not.A.Signature", "", 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.engine_name);
    char name[64];
    memset(name, 'x', sizeof(name));
    EXPECT_EQ(static_cast<int>(strlen(c.expected)),
              info->GetVirusName(VirusIdFromName(c.engine_name), name, c.size, nullptr));
    EXPECT_STREQ(c.expected, name);
  }
  EXPECT_EQ(0, release(kVnCommonVirusInfo, nullptr));
  EXPECT_EQ(1, release(kVnCommonVirusInfo, info));
}

}  // namespace
}  // namespace kov
