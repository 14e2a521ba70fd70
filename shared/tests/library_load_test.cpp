// Libraries are loaded by full path only: a library planted in the current
// directory under a suite library's name never runs in the process.
#include "kov/library_load.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "kov/app_manager_loader.h"
#include "kov/hub_client.h"
#include "kov/program_folder.h"
#include "kov/ui/language_part.h"
#include "kov/ui/run_plugin_dialog.h"
#include "kov/ui/session_id.h"
#include "kov/ui/skin_part.h"
#include "kov/ui/vncommon_plug.h"
#include "kov/virus_names.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"

namespace {

constexpr char kPlantedVariable[] = "KOV_PLANTED_HOST";

// The names a caller of the suite asks for without a folder of its own.
const char* const kPlantedNames[] = {"VnCommon.dll", "Vnguilib.dll", "CommHub.dll", "VNAPPMGR.DLL",
                                     "UiDemo.dll",   "uxtheme.dll",  "xmllite.dll", "SHFolder.dll"};

std::string PlantedLibrary() { return kov::ProgramFolder() + "\\planted_library.dll"; }

bool CopyInto(const std::string& from, const std::string& to) {
  return ::CopyFileA(from.c_str(), to.c_str(), FALSE) != FALSE;
}

TEST(LibraryLoad, RefusesWhatIsNotAFullPath) {
  const struct {
    const char* folder;
    const char* name;
  } cases[] = {
      {"", "CommHub.dll"},        {".", "CommHub.dll"},         {"bin", "CommHub.dll"},
      {"C:", "CommHub.dll"},      {"\\bin", "CommHub.dll"},     {"C:\\windows", nullptr},
      {"C:\\windows", ""},        {"C:\\windows", "..\\x.dll"}, {"C:\\windows", "sub/x.dll"},
      {"C:\\windows", "D:x.dll"}, {"C:\\windows", ".."},
  };
  for (const auto& c : cases) {
    ::SetLastError(0);
    EXPECT_EQ(nullptr, kov::LoadSuiteLibrary(c.folder, c.name))
        << "folder \"" << c.folder << "\", name " << (c.name ? c.name : "(null)");
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), ::GetLastError()) << c.folder;
  }
  for (const char* file :
       {"", "bin\\planted_library.dll", ".\\planted_library.dll", "C:planted_library.dll"}) {
    EXPECT_EQ(nullptr, kov::LoadLibraryFile(file)) << file;
  }
  EXPECT_EQ(nullptr, kov::LoadHostLibrary("..\\planted_library.dll"));
}

TEST(LibraryLoad, LoadsFromTheFolderItIsGiven) {
  kov_test::TempDir dir;
  ASSERT_TRUE(CopyInto(PlantedLibrary(), dir.File("given.dll")));
  std::string forward = dir.Path();
  for (char& c : forward) {
    if (c == '\\') c = '/';
  }
  const std::string folders[] = {dir.Path(), dir.Path() + "\\", forward};
  for (const std::string& folder : folders) {
    kov::ScopedLibrary library(kov::LoadSuiteLibrary(folder, "given.dll"));
    EXPECT_TRUE(library) << folder << ": error " << ::GetLastError();
  }
  // The marker proves that the planted library reports its loads.
  EXPECT_TRUE(kov_test::FileExists(dir.File("given.dll.loaded")));
  {
    kov::ScopedLibrary by_file(kov::LoadLibraryFile(dir.File("given.dll").c_str()));
    EXPECT_TRUE(by_file);
  }

  kov::ScopedLibrary system(kov::LoadSystemLibrary("kernel32.dll"));
  EXPECT_EQ(::GetModuleHandleA("kernel32.dll"), system.Get());
  EXPECT_EQ(nullptr, kov::LoadSystemLibrary("CommHub.dll"));  // a suite library is not a system one
  {
    kov::ScopedLibrary beside(kov::LoadHostLibrary("planted_library.dll"));  // beside this program
    EXPECT_TRUE(beside) << "error " << ::GetLastError();
  }
  ::DeleteFileA((PlantedLibrary() + ".loaded").c_str());

  EXPECT_EQ(kov::ProgramFolder(), kov::ModuleFolderOf(reinterpret_cast<const void*>(&PlantedLibrary)));
  EXPECT_EQ("", kov::ModuleFolderOf(nullptr));
}

// Run in a copy of this program alone in a folder of its own, with the
// current directory full of planted libraries: every caller of the suite that
// loads a library without a folder of its own.
TEST(LibraryLoad, DISABLED_PlantedCallers) {
  if (!::GetEnvironmentVariableA(kPlantedVariable, nullptr, 0)) GTEST_SKIP() << "run by PlantedNeverLoaded";
  {
    kov::ui::LanguagePart language;
    language.Load();
    EXPECT_EQ(nullptr, language.Service());
  }
  {
    kov::ui::SkinPart skin;
    skin.Load();
    EXPECT_EQ(nullptr, skin.Manager());
  }
  {
    kov::VirusNames names;
    EXPECT_EQ("UnKnown", names.Name(1));
  }
  {
    kov::HubClient hub;
    EXPECT_EQ(0, hub.Open(nullptr, "Planted", nullptr));
    EXPECT_EQ(0, hub.Open("", "Planted", nullptr));
  }
  {
    kov::ScopedLibrary library;
    kov::IVNAppMgr* app_mgr = nullptr;
    EXPECT_EQ(kov::kLoadNoModule, kov::LoadAppManager(nullptr, &library, &app_mgr, nullptr));
  }
  {
    kov::ui::VnCommonPlug plug(kov::ProgramFolder(), "");
    EXPECT_EQ(nullptr, plug.GetObject(10, 0));
  }
  EXPECT_EQ(0, kov::ui::RunPluginDialog("UiDemo.dll", nullptr, 1, "Planted", 0, 0));
  unsigned session = 0;
  EXPECT_EQ(0, kov::ui::GetSessionID(&session));
  // What a bare name would have done here: the search reaches the current
  // directory (the parent sees this one's marker).
  kov::ScopedLibrary control(::LoadLibraryA("control.dll"));
  EXPECT_TRUE(control);
  for (const char* name : kPlantedNames) {
    kov::ScopedLibrary host(kov::LoadHostLibrary(name));
    EXPECT_FALSE(host) << name;
    kov::ScopedLibrary system(kov::LoadSystemLibrary(name));
    (void)system;  // a real system library may load; a planted one must not
  }
}

TEST(LibraryLoad, PlantedNeverLoaded) {
  kov_test::TempDir host;
  kov_test::TempDir planted;
  char self[MAX_PATH] = {};
  ASSERT_NE(0u, ::GetModuleFileNameA(nullptr, self, MAX_PATH));
  const std::string program = host.File("planted_host.exe");
  ASSERT_TRUE(CopyInto(self, program));
  for (const char* name : kPlantedNames) ASSERT_TRUE(CopyInto(PlantedLibrary(), planted.File(name))) << name;
  ASSERT_TRUE(CopyInto(PlantedLibrary(), planted.File("control.dll")));

  std::string command =
      "\"" + program +
      "\" --gtest_also_run_disabled_tests --gtest_filter=LibraryLoad.DISABLED_PlantedCallers";
  ::SetEnvironmentVariableA(kPlantedVariable, "1");
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  const BOOL started = ::CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                                        planted.Path().c_str(), &startup, &process);
  ::SetEnvironmentVariableA(kPlantedVariable, nullptr);
  ASSERT_TRUE(started) << "error " << ::GetLastError();
  kov::ScopedHandle child(process.hProcess);
  ::CloseHandle(process.hThread);
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(child.Get(), 120000));
  DWORD code = 1;
  ASSERT_TRUE(::GetExitCodeProcess(child.Get(), &code));
  EXPECT_EQ(0u, code) << "the callers' checks failed in the child";
  for (const char* name : kPlantedNames) {
    EXPECT_FALSE(kov_test::FileExists(planted.File(std::string(name) + ".loaded"))) << name << " was loaded";
  }
  EXPECT_TRUE(kov_test::FileExists(planted.File("control.dll.loaded")))
      << "the bare-name control did not load";
}

}  // namespace
