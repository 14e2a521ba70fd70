// The module object as the host sees it: the exports of KovGuard.dll, the
// reserved operations, and how SetProductFile records the monitor's paths.
#include <gtest/gtest.h>

#include <windows.h>
// windows.h first
#include <sddl.h>

#include <string>

#include "guard_module.h"
#include "kov/guard_module.h"
#include "kov/monitor_service_names.h"
#include "kov/mutex_probe.h"
#include "kov/win_handles.h"
#include "monitor_folder.h"

namespace {

template <typename Proc>
Proc Export(HMODULE library, const char* name) {
  return reinterpret_cast<Proc>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

TEST(GuardModuleExports, QueryAndReleaseByName) {
  kov::ScopedLibrary library(::LoadLibraryA(kov::kGuardModuleLibrary));
  ASSERT_TRUE(library) << "error " << ::GetLastError();
  auto query = Export<kov::QueryModuleObjProc>(library.Get(), kov::kQueryModuleObjExport);
  auto release = Export<kov::ReleaseObjProc>(library.Get(), kov::kReleaseObjExport);
  ASSERT_TRUE(query && release);

  EXPECT_EQ(1, release(nullptr));
  kov::IGuardModule* module = query();
  ASSERT_NE(nullptr, module);
  // The reserved slots answer 0 and change nothing.
  EXPECT_EQ(0, module->ReservedA(7));
  EXPECT_EQ(0, module->ReservedB(7));
  EXPECT_EQ(0, module->ReservedC());
  EXPECT_EQ(0, module->ReservedD(1, 2, 3));
  EXPECT_EQ(0, module->ReservedE());
  EXPECT_EQ(0, module->ReservedF());
  EXPECT_EQ(0, module->ReservedG(7));
  EXPECT_EQ(0, module->SetProductFile("c:\\suite\\kovguardd.exe"));
  EXPECT_EQ(1, release(module));
}

TEST(GuardModuleObject, CreatedWithStatusOneOnNt) {
  auto* module = new kov::CKovGuardModule();
  EXPECT_EQ(1u, module->Status()[0]);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(0u, module->Status()[i]) << "status word " << i;
  EXPECT_TRUE(module->IsNT());
  EXPECT_TRUE(module->IsNT5Plus());
  module->Destroy(1);
}

TEST(GuardModuleObject, SetProductFileRecordsProgramAndFolder) {
  const struct {
    const char* path;
    const char* program;  // program path afterwards
    const char* folder;   // monitor folder afterwards
  } cases[] = {
      {"c:\\suite\\kovguardd.exe", "c:\\suite\\kovguardd.exe", "C:\\SUITE"},
      // The setup module's own program names only the folder.
      {"D:\\Ostrel\\Kov\\KovGuard.exe", "c:\\suite\\kovguardd.exe", "D:\\OSTREL\\KOV"},
      // Other programs change nothing.
      {"E:\\Tools\\Notepad.exe", "c:\\suite\\kovguardd.exe", "D:\\OSTREL\\KOV"},
      {"", "c:\\suite\\kovguardd.exe", "D:\\OSTREL\\KOV"},
      {"E:\\Mixed Case\\KovGuardD.EXE", "E:\\Mixed Case\\KovGuardD.EXE", "E:\\MIXED CASE"},
      // A bare name has no folder.
      {"kovguardd.exe", "kovguardd.exe", ""},
  };
  auto* module = new kov::CKovGuardModule();
  for (const auto& c : cases) {
    EXPECT_EQ(0, module->SetProductFile(c.path)) << c.path;
    EXPECT_STREQ(c.program, module->MonitorProgramPath()) << c.path;
    EXPECT_STREQ(c.folder, kov::MonitorFolder()) << c.path;
  }
  EXPECT_EQ(0, module->SetProductFile(nullptr));
  EXPECT_STREQ("", kov::MonitorFolder());

  // Only the first 259 characters are looked at: a monitor name beyond them
  // is not seen, and nothing is overrun.
  EXPECT_EQ(0, module->SetProductFile("C:\\Suite\\kovguardd.exe"));
  const std::string long_path = "C:\\" + std::string(300, 'x') + "\\Kovguardd.exe";
  EXPECT_EQ(0, module->SetProductFile(long_path.c_str()));
  EXPECT_STREQ("C:\\Suite\\kovguardd.exe", module->MonitorProgramPath());
  EXPECT_STREQ("C:\\SUITE", kov::MonitorFolder());
  module->Destroy(1);
}

// The running test needs only to see that a mutex exists: one the test
// process may not even wait on (every right denied, as another user's object
// can be) counts as running too. (Wine grants the creating user every right
// whatever the access list says, so there the locked rows pass either way;
// Windows enforces the list.)
TEST(GuardModuleObject, RunningTestCountsMutexesItMayNotOpen) {
  // Everyone is denied every right.
  PSECURITY_DESCRIPTOR deny_all = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(D;;GA;;;WD)", SDDL_REVISION_1,
                                                                     &deny_all, nullptr));
  SECURITY_ATTRIBUTES locked = {sizeof(locked), deny_all, FALSE};
  const struct {
    const char* what;
    const char* name;
    SECURITY_ATTRIBUTES* attributes;
  } cases[] = {
      {"first name, default access", kov::kRunningMutexGlobal1, nullptr},
      {"second name, default access", kov::kRunningMutexGlobal2, nullptr},
      {"first name, every right denied", kov::kRunningMutexGlobal1, &locked},
      {"second name, every right denied", kov::kRunningMutexGlobal2, &locked},
  };
  ASSERT_EQ(0, kov::IsMonitorRunning(true)) << "no monitor may run during this test";
  for (const auto& c : cases) {
    kov::ScopedHandle mutex(::CreateMutexA(c.attributes, FALSE, c.name));
    ASSERT_TRUE(mutex) << c.what;
    EXPECT_EQ(1, kov::IsMonitorRunning(true)) << c.what;
    EXPECT_TRUE(kov::NamedMutexExists(c.name)) << c.what;
  }
  EXPECT_FALSE(kov::NamedMutexExists(kov::kRunningMutexGlobal1)) << "closed again";
  EXPECT_FALSE(kov::NamedMutexExists(""));
  EXPECT_FALSE(kov::NamedMutexExists(nullptr));
  ::LocalFree(deny_all);
}

}  // namespace
