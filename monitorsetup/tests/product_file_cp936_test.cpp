// SetProductFile under the Chinese ANSI code page (936): the second byte of
// a double-byte character may be 0x5C, the byte of a backslash, and must not
// be taken for the end of the folder.
#include <gtest/gtest.h>

#include "guard_module.h"
#include "monitor_folder.h"

namespace {

TEST(GuardModuleCp936, SetProductFileCutsFolderAtRealBackslash) {
  ASSERT_EQ(936u, ::GetACP()) << "this program runs under code page 936";
  // 0xD5 0x5C and 0x81 0x5C are one character each in code page 936.
  ASSERT_TRUE(::IsDBCSLeadByte(0xD5));
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"C:\\\xD5\x5Ckovguardd.exe", "C:"},
      {"C:\\Suite\\\xD5\x5C\\kovguardd.exe", "C:\\SUITE\\\xD5\x5C"},
      {"D:\\\x81\x5C\xD5\x5Ckovguard.exe", "D:"},
      {"\xD5\x5Ckovguardd.exe", ""},
  };
  auto* module = new kov::CKovGuardModule();
  for (const auto& c : cases) {
    kov::SetMonitorFolder("unchanged");
    EXPECT_EQ(0, module->SetProductFile(c.path)) << c.path;
    EXPECT_STREQ(c.folder, kov::MonitorFolder()) << c.path;
  }
  EXPECT_STREQ("\xD5\x5Ckovguardd.exe", module->MonitorProgramPath()) << "kept as given";
  module->Destroy(1);
}

}  // namespace
