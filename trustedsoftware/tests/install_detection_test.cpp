// Install folders from registry values, the install-folder macros and the
// program paths under an install folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "install_detection.h"
#include "install_path_macros.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"
#include "kov_test/registry_keys.h"

namespace {

using kov::trust::ExpandInstallMacros;

// Sets a registry text value (or removes it for null) and restores the old
// state on destruction.
class RegValueOverride {
 public:
  // Saves what the registry held before it writes. Overrides of different values can end in any
  // order. Two on one value must end in reverse order, or the later one puts back the earlier
  // one's text.
  RegValueOverride(HKEY root, std::string key, std::string value, const char* text)
      : root_(root), key_(std::move(key)), value_(std::move(value)) {
    // Has to come before Set, which overwrites the value. had_ keeps "no value" apart from "empty
    // text", since old_ is empty in both cases.
    had_ = kov_test::ReadRegistryText(root_, key_, value_, &old_);
    Set(text);
  }
  // Runs on an early return from a failed ASSERT as well, so the machine's own settings come back
  // however the test ends.
  ~RegValueOverride() { Set(had_ ? old_.c_str() : nullptr); }

 private:
  void Set(const char* text) {
    if (text) {
      kov_test::SetRegistryText(root_, key_, value_, text);
    } else {
      // RegOpenKeyExA does not create a key. Where the key is missing there is no value to remove
      // and nothing happens. The value alone is deleted and the key stays.
      kov::ScopedKey key;
      if (RegOpenKeyExA(root_, key_.c_str(), 0, KEY_SET_VALUE, key.Receive()) == ERROR_SUCCESS)
        RegDeleteValueA(key.Get(), value_.c_str());
    }
  }
  // A predefined root such as HKEY_LOCAL_MACHINE, so it is not owned and not closed here.
  HKEY root_;
  std::string key_, value_, old_;
  bool had_ = false;
};

// The return value is dropped, so a refused input shows up as the empty text the zeroed buffer
// started with. An expected "" in the table therefore means that nothing was written or that the
// result was empty.
std::string Expand(const std::string& input) {
  char out[MAX_PATH] = {};
  ExpandInstallMacros(input.c_str(), out, MAX_PATH);
  return out;
}

constexpr char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr char kCurrentVersion[] = "Software\\Microsoft\\Windows\\CurrentVersion";

// Pins each registry source to a known text first, so the results do not depend on what is
// installed on the machine. Writing under HKEY_LOCAL_MACHINE needs administrator rights.
TEST(InstallMacros, ExpandsEachMacroFromItsSource) {
  kov_test::TempDir dir;
  std::string notes4 = dir.File("notes4") + "\\";
  CreateDirectoryA(notes4.c_str(), nullptr);
  RegValueOverride desktop(HKEY_LOCAL_MACHINE, kShellFolders, "Common Desktop", "C:\\Users\\Public\\Desktop");
  RegValueOverride programs(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir", "C:\\Program Files");
  RegValueOverride common(HKEY_LOCAL_MACHINE, kCurrentVersion, "CommonFilesDir",
                          "C:\\Program Files\\Common Files");
  RegValueOverride notes(HKEY_LOCAL_MACHINE, "SOFTWARE\\Lotus\\Notes", "Path", "D:\\Notes");
  // Both Domino values are taken away so that the macros have to fall back on the Notes 4.0 key. A
  // machine with Domino installed would otherwise answer with its own folder.
  RegValueOverride domino(HKEY_LOCAL_MACHINE, "SOFTWARE\\Lotus\\Domino", "Path", nullptr);
  RegValueOverride domino_data(HKEY_LOCAL_MACHINE, "SOFTWARE\\Lotus\\Domino", "DataPath", nullptr);
  // This value ends in a backslash, while the Notes path above does not. Both must come out with
  // exactly one separator before the rest of the input.
  RegValueOverride notes4_path(HKEY_LOCAL_MACHINE, "SOFTWARE\\Lotus\\Notes\\4.0", "Path", notes4.c_str());
  RegValueOverride notes4_data(HKEY_LOCAL_MACHINE, "SOFTWARE\\Lotus\\Notes\\4.0", "DataPath",
                               "E:\\NotesData");
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  // Not the Windows folder: the rows below must tell the two sources apart.
  auto root = std::make_unique<RegValueOverride>(
      HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot", "D:\\KovRoot");
  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, MAX_PATH);

  // 3 + 260 = 263 characters, which cannot fit in MAX_PATH (260) with the terminating null.
  std::string long_input = "C:\\" + std::string(MAX_PATH, 'a');
  // Folder macros bring their own separator: "%PROGRAMDIR%\App" and "%programdir%App" both give
  // one backslash before "App". In the network path the runs of two and three backslashes shrink
  // to one each, and the pair at the very start stays.
  const struct {
    const char* name;
    std::string input;
    std::string expected;
  } cases[] = {
      {"no macro", "C:\\Apps\\Tool", "C:\\Apps\\Tool"},
      {"program files", "%PROGRAMDIR%\\App", "C:\\Program Files\\App"},
      {"any letter case", "%programdir%App", "C:\\Program Files\\App"},
      {"common files", "%COMMONDIR%Shared", "C:\\Program Files\\Common Files\\Shared"},
      {"desktop ignores the rest", "%DESKTOP%\\Sub", "C:\\Users\\Public\\Desktop"},
      {"registry text", "%REGISTER%\\Sub", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrel\\Kov\\Sub"},
      {"system folder from SystemRoot", "%SYSDIR%x", "D:\\KovRoot\\system32\\x"},
      {"windows folder from SystemRoot", "%WINDIR%x", "D:\\KovRoot\\x"},
      {"notes folder", "%NOTESDIR%\\Data", "D:\\Notes\\Data"},
      {"domino from Notes 4.0 without its server", "%DOMINODIR%x", ""},
      {"install folder is unknown here", "%INSTALL%x", ""},
      {"network path keeps its leading pair", "\\\\server\\share\\\\dir\\\\\\x", "\\\\server\\share\\dir\\x"},
      {"260 characters or more", long_input, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Expand(c.input), c.expected) << c.name << ": " << c.input;

  // Without SystemRoot the system's own answers count.
  root.reset();
  // The first override must be gone before this one is built. A plain assignment would construct
  // the new object first, which would save D:\KovRoot as the old value. The old object's
  // destructor would then put the machine's value back over the empty text, and D:\KovRoot would
  // stay in the registry after the test.
  root = std::make_unique<RegValueOverride>(
      HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot", "");
  EXPECT_EQ(Expand("%SYSDIR%x"), std::string(system) + "\\x");
  EXPECT_EQ(Expand("%WINDIR%x"), std::string(windows) + "\\x");
  root.reset();

  // The Notes 4.0 folder counts for Domino only where its server program lies.
  ASSERT_TRUE(kov_test::WriteFileText(notes4 + "nserver.exe", "MZ"));
  // The same input gave "" in the table above. The only change since then is the nserver.exe file,
  // so that file decides.
  EXPECT_EQ(Expand("%DOMINODIR%x"), notes4 + "x");
  EXPECT_EQ(Expand("%DOMINODATA%x"), "E:\\NotesData\\x");

  // A text too long for the output leaves the output as it was.
  char out[MAX_PATH] = "unchanged";
  // Zero is the refusal. The buffer starts with a text of its own because an empty one could not
  // show whether it had been touched.
  EXPECT_EQ(ExpandInstallMacros(long_input.c_str(), out, MAX_PATH), 0);
  EXPECT_STREQ(out, "unchanged");
  // The length of "C:\x" without the terminating null, so a good result can be told from the 0
  // above.
  EXPECT_EQ(ExpandInstallMacros("C:\\x", out, MAX_PATH), 4);
}

// Folders stand in for drive roots, so the search can be tested without a read-only drive.
TEST(InstallMacros, FirstWritableDriveSkipsUnwritableOnesAndLeavesNoProbe) {
  kov_test::TempDir writable;
  std::string root = writable.Path() + "\\";
  // The "missing" folder is never created, so no file can be written under it. It comes first in
  // the list because a search that simply took the first root would otherwise pass.
  std::vector<std::string> roots = {writable.File("missing") + "\\", root};
  EXPECT_EQ(kov::trust::FirstWritableRoot(roots), root)
      << "the drive where nothing can be written is passed over";
  // With no writable root at all the answer is empty text, not the last root tried.
  EXPECT_EQ(kov::trust::FirstWritableRoot({writable.File("missing") + "\\"}), "");
  WIN32_FIND_DATAA found;
  kov::ScopedFind any(FindFirstFileA((root + "*.*").c_str(), &found));
  bool only_dots = true;
  // FindFirstFileA has already filled in the first entry, so the body runs before FindNextFileA;
  // the other order would skip that entry.
  if (any) do {
      if (strcmp(found.cFileName, ".") != 0 && strcmp(found.cFileName, "..") != 0) only_dots = false;
    } while (FindNextFileA(any.Get(), &found));
  EXPECT_TRUE(only_dots) << "the probe file is removed";

  // This machine's first fixed drive C: is writable.
  EXPECT_EQ(Expand("%FIRSTPART%Apps\\x"), "C:\\Apps\\x");
}

// With IsPath 0 the value is a command line: the quotes, the argument and the file name are cut
// off and the folder remains. With IsPath 1 the value is the folder itself and gets a backslash,
// unless it already ends in either kind of slash.
TEST(InstallDetection, RegistryValueGivesTheFolder) {
  const char* key = "Software\\KovTrustTest\\Location";
  const struct {
    const char* name;
    const char* value;  // null: no value
    int is_path;
    const char* expected;
  } cases[] = {
      {"quoted program with an argument", "\"C:\\Program Files\\App\\app.exe\" D:\\y", 0,
       "C:\\Program Files\\App\\"},
      {"folder", "C:\\Apps\\Tool", 1, "C:\\Apps\\Tool\\"},
      {"folder with a slash", "C:/Apps/Tool/", 1, "C:/Apps/Tool/"},
      {"empty value", "", 1, ""},
      {"no value", nullptr, 1, ""},
  };
  for (const auto& c : cases) {
    // All rows share one key. Without this the "no value" row would find the text of the row
    // before it, and so would a run after an aborted one.
    kov_test::DeleteRegistryTree(HKEY_CURRENT_USER, key);
    if (c.value) kov_test::SetRegistryText(HKEY_CURRENT_USER, key, "Path", c.value);
    kov::trust::SoftItem soft;
    soft.RootKey = HKEY_CURRENT_USER;
    soft.SubKey = key;
    soft.ValueName = "Path";
    soft.IsPath = c.is_path;
    EXPECT_EQ(kov::trust::RegistryInstallLocation(soft, ""), c.expected) << c.name;
  }
  kov::trust::SoftItem unknown_root;
  // The spelling differs from HKEY_LOCAL_MACHINE in letter case alone, which is enough to give a
  // null root. The lookup has to answer a null root with empty text.
  unknown_root.RootKey = kov::trust::RootKeyFromText("HKEY_local_machine");
  EXPECT_EQ(unknown_root.RootKey, nullptr) << "root names are compared exactly";
  EXPECT_EQ(kov::trust::RegistryInstallLocation(unknown_root, ""), "");
  // Removes the parent key too, which the loop leaves behind because it deletes "Location" alone.
  kov_test::DeleteRegistryTree(HKEY_CURRENT_USER, "Software\\KovTrustTest");
}

// Each ".." drops one folder from the end of the install folder: from C:\A\B\, "..\..\" drops B,
// then A, and leaves C:\x.exe. A text that is a full path, as written or once its variable is
// expanded, replaces the install folder altogether.
TEST(InstallDetection, ProgramPathsUnderTheInstallFolder) {
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  const struct {
    const char* name;
    const char* expend_path;
    const char* install_dir;
    std::string expected;
  } cases[] = {
      {"no folder part", "", "C:\\A\\B\\", "C:\\A\\B\\x.exe"},
      {"a sub folder", "bin", "C:\\A\\B\\", "C:\\A\\B\\bin\\x.exe"},
      {"one level up", "..\\Common", "C:\\A\\B\\", "C:\\A\\Common\\x.exe"},
      {"two levels up", "..\\..\\", "C:\\A\\B\\", "C:\\x.exe"},
      {"slashes", "../Common", "C:\\A\\B\\", "C:\\A\\Common\\x.exe"},
      {"environment variable", "%SystemRoot%\\system32", "C:\\A\\",
       std::string(windows) + "\\system32\\x.exe"},
      {"full path", "D:\\Tools", "C:\\A\\", "D:\\Tools\\x.exe"},
  };
  for (const auto& c : cases) {
    kov::trust::ExeItem program;
    program.ExpendPath = c.expend_path;
    program.ExeFileName = "x.exe";
    kov::trust::DetectProgram(&program, c.install_dir);
    EXPECT_EQ(program.FullPath, c.expected) << c.name;
    // The path is worked out and copied into the entry even though no such file exists; only
    // Exists tells the difference.
    EXPECT_EQ(program.Entry.ProcessName, c.expected) << c.name;
    EXPECT_EQ(program.Exists, 0) << c.name;
  }

  // An existing program file with version texts, read when asked for.
  kov::trust::ExeItem system_dll;
  system_dll.ExeFileName = "kernel32.dll";
  // kernel32.dll is part of Windows itself and carries version texts, so the test needs no file of
  // its own.
  kov::trust::DetectProgram(&system_dll, std::string(windows) + "\\system32\\");
  EXPECT_EQ(system_dll.Exists, 1);
  kov::trust::ReadProgramDetails(&system_dll);
  EXPECT_FALSE(system_dll.Version.empty());
  EXPECT_FALSE(system_dll.Description.empty());

  // Detected again where the file is not: nothing of the old file stays.
  kov::trust::DetectProgram(&system_dll, "C:\\Nowhere\\");
  EXPECT_EQ(system_dll.Exists, 0);
  EXPECT_EQ(system_dll.Version, "");
  EXPECT_EQ(system_dll.Description, "");
  EXPECT_FALSE(system_dll.LargeIcon);
  EXPECT_FALSE(system_dll.SmallIcon);
  kov::trust::ReadProgramDetails(&system_dll);
  EXPECT_EQ(system_dll.Version, "") << "a missing program has no details";

  // Software that was not found has no folder: its programs are not looked
  // for in the current folder, even where a file of that name lies.
  kov_test::TempDir here;
  ASSERT_TRUE(kov_test::WriteFileText(here.File("x.exe"), "MZ"));
  // The current folder belongs to the whole process, so the old one is kept to be put back for the
  // tests that follow.
  char previous[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryA(here.Path().c_str()));
  // Taken as relative paths, all three texts lead to the current folder, where x.exe does lie.
  // Only the empty install folder can make the result 0.
  for (const char* expend_path : {"", "bin\\..", "."}) {
    kov::trust::ExeItem stray;
    stray.ExpendPath = expend_path;
    stray.ExeFileName = "x.exe";
    kov::trust::DetectProgram(&stray, "");
    EXPECT_EQ(stray.Exists, 0) << "\"" << expend_path << "\" found as " << stray.FullPath;
  }
  // The counter-check: the file can be found, so the zeros above do not come from a file that was
  // never written.
  kov::trust::ExeItem placed;
  placed.ExeFileName = "x.exe";
  kov::trust::DetectProgram(&placed, here.Path() + "\\");
  EXPECT_EQ(placed.Exists, 1) << "the same file under a found folder";
  // Must happen before "here" is destroyed, because Windows does not remove a folder that is a
  // process's current folder.
  SetCurrentDirectoryA(previous);
}

// Software registered in only one of the two registry views of 64-bit
// Windows is found either way.
TEST(InstallDetection, BothRegistryViewsAreSearched) {
  // HKEY_LOCAL_MACHINE\Software is kept separately for 32-bit and 64-bit programs, so a value
  // written in one view is not seen in the other.
  const char* key_name = "Software\\KovTrustViewTest";
  const struct {
    const char* name;
    REGSAM view;
    const char* folder;
  } cases[] = {
      {"64-bit view only", KEY_WOW64_64KEY, "C:\\View64"},
      {"32-bit view only", KEY_WOW64_32KEY, "C:\\View32"},
  };
  for (const auto& c : cases) {
    kov::ScopedKey key;
    // The view flag in the access rights chooses which copy of the key is created. The lookup
    // below is given no view and has to try both.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_name, 0, nullptr, 0, KEY_ALL_ACCESS | c.view, nullptr,
                              key.Receive(), nullptr),
              ERROR_SUCCESS)
        << c.name;
    // The size of a REG_SZ value includes the terminating null, hence the + 1.
    ASSERT_EQ(RegSetValueExA(key.Get(), "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.folder),
                             static_cast<DWORD>(strlen(c.folder) + 1)),
              ERROR_SUCCESS);
    kov::trust::SoftItem soft;
    soft.RootKey = HKEY_LOCAL_MACHINE;
    soft.SubKey = key_name;
    soft.ValueName = "Path";
    EXPECT_EQ(kov::trust::RegistryInstallLocation(soft, ""), std::string(c.folder) + "\\") << c.name;
    // Without this the 32-bit row could still find C:\View64 in the other view. The key itself
    // stays, without the value.
    RegDeleteValueA(key.Get(), "Path");
  }
}

}  // namespace
