// The UI environment's rules: skin file lookup, language blocks, names.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "kov/debug_log.h"
#include "kov/ui/hub_part.h"
#include "kov/ui/language_block.h"
#include "kov/ui/plugin_dialog.h"
#include "kov/ui/session_id.h"
#include "kov/ui/skin_lookup.h"
#include "kov/ui/vncommon_plug.h"
#include "kov_test/temp_dir.h"

// The tests log with the same profile as UiDemo.dll and UiDemoHost.exe.
const kov::LogProfile kov::kLogProfile = kov::kKovPanelLogProfile;

namespace {

using kov_test::WriteFileText;

// Every row builds its own data folder and host folder, so a skin file or kov.ini of one case
// cannot answer for the next.
TEST(SkinLookup, FindsTheCurrentSkinOrFallsBack) {
  const struct {
    const char* name;
    const char* current;  // [Skin] Current of kov.ini; null: no kov.ini
    const char* files;    // skin files under the host folder, ";"-separated
    const char* host;     // host program name
    const char* xml;      // xml name asked for
    // 0: no skin file at all. 1: answered by the current skin, or skinning is off and the path is
    // empty. 2: the current skin had no file and skin1 supplied one.
    int result;
    const char* found;  // expected path under the host folder ("" none)
  } cases[] = {
      {"current 0 switches skinning off", "0", "skin\\skin1\\kov.xml", "Host.exe", "", 1, ""},
      {"skin 3 missing falls back to skin1", "3", "skin\\skin1\\kov.xml", "Host.exe", "", 2,
       "skin\\skin1\\kov.xml"},
      {"Panel.exe looks for panel.xml first", "2", "skin\\skin2\\panel.xml;skin\\skin2\\kov.xml", "Panel.exe",
       "", 1, "skin\\skin2\\panel.xml"},
      {"main file of the current skin", "2", "skin\\skin2\\kov.xml;skin\\skin1\\host.xml", "Host.exe", "", 1,
       "skin\\skin2\\kov.xml"},
      {"program's own file in skin1 before skin1's main", "3", "skin\\skin1\\host.xml;skin\\skin1\\kov.xml",
       "Host.exe", "", 2, "skin\\skin1\\host.xml"},
      {"named xml", "1", "skin\\skin1\\KOVPANEL.xml;skin\\skin1\\kov.xml", "Host.exe", "KOVPANEL", 1,
       "skin\\skin1\\KOVPANEL.xml"},
      {"no kov.ini means skin 1", nullptr, "skin\\skin1\\kov.xml", "Host.exe", "", 1, "skin\\skin1\\kov.xml"},
      {"nothing there", "1", "", "Host.exe", "", 0, ""},
  };
  for (const auto& c : cases) {
    kov_test::ProductFolders product("Kov");
    kov_test::TempDir host;
    if (c.current)
      WriteFileText(product.DataFile("kov.ini"), std::string("[Skin]\r\nCurrent=") + c.current + "\r\n");
    std::string files = c.files;
    // Cuts the list at each ";". The last piece ends at the string's end, so start becomes size +
    // 1 and the loop stops; an empty list writes no file.
    for (size_t start = 0; start < files.size();) {
      size_t end = files.find(';', start);
      if (end == std::string::npos) end = files.size();
      std::string file = files.substr(start, end - start);
      start = end + 1;
      std::string folder = host.Path();
      // CreateDirectoryA makes one level at a time, so every parent is made in turn:
      // skin\skin1\kov.xml needs "skin", then "skin\skin1". The call fails harmlessly for a folder
      // that an earlier file of the row already made.
      for (size_t slash = file.find('\\'); slash != std::string::npos; slash = file.find('\\', slash + 1)) {
        ::CreateDirectoryA((host.Path() + "\\" + file.substr(0, slash)).c_str(), nullptr);
      }
      WriteFileText(host.File(file), "<OstrelSkin/>");
    }
    // A non-empty start value shows that the lookup clears the path itself when it has no file to
    // name.
    std::string out = "junk";
    int result = kov::ui::FindSkinFileFor(host.File(c.host), c.xml, &out);
    EXPECT_EQ(c.result, result) << c.name;
    EXPECT_EQ(c.found[0] ? host.File(c.found) : std::string(), out) << c.name;
  }
}

TEST(LanguageBlock, DialogKeyThenShortNameThenLangBase) {
  const struct {
    const char* name;
    const char* language_ini;  // [Language] lines of the data folder's Language.ini
    const char* lang_base;     // [Language] lines of Language\LangBase.ini
    const char* host;
    unsigned block;
  } cases[] = {
      {"host.dialog key", "Main.UserRule=2900000\r\nUserRule=3000000\r\n", "", "Main", 2900000},
      {"falls back to the short name", "UserRule=3000000\r\n", "", "Main", 3000000},
      {"empty host asks the short name", "Main.UserRule=2900000\r\nUserRule=3000000\r\n", "", "", 3000000},
      {"LangBase value taken 1000 lower", "", "UserRule=3001000\r\n", "Main", 3000000},
      {"Language.ini before LangBase", "UserRule=5\r\n", "UserRule=3001000\r\n", "Main", 5},
      {"nothing named", "Other=1\r\n", "", "Main", 0},
  };
  for (const auto& c : cases) {
    kov_test::ProductFolders product("Kov");
    kov_test::TempDir host;
    // Both ini files exist in every case, at least with their section line, so the rows test
    // missing keys and not missing files.
    WriteFileText(product.DataFile("Language.ini"), std::string("[Language]\r\n") + c.language_ini);
    ::CreateDirectoryA(host.File("Language").c_str(), nullptr);
    WriteFileText(host.File("Language\\LangBase.ini"), std::string("[Language]\r\n") + c.lang_base);
    EXPECT_EQ(c.block, kov::ui::DialogLanguageBlock(host.Path() + "\\", c.host, "UserRule")) << c.name;
  }
}

// Names are compared without regard to case, and just up to the first "." or "+", in the client
// name and in the pattern. A client name with a "+" must end in the number of the asking session;
// a "+" with nothing after it does not match.
TEST(HubNames, ModuleNameRule) {
  unsigned session = 0;
  // ASSERT, because the case table below is built from this number.
  ASSERT_EQ(0, kov::ui::GetSessionID(&session));
  DWORD expected = 0;
  ::ProcessIdToSessionId(::GetCurrentProcessId(), &expected);
  EXPECT_EQ(expected, session);
  const std::string mine = std::to_string(session);
  const std::string other = std::to_string(session + 1);
  const struct {
    std::string client;
    const char* pattern;
    bool taken;
  } cases[] = {
      {"Main.UserRule", "Main", true},
      {"main.UserRule", "MAIN.whatever", true},
      {"Main", "Main", true},
      {"Main+" + mine, "Main", true},
      {"Main.UserRule+" + mine, "Main", true},
      {"Main.UserRule+" + other, "Main", false},
      {"Main+", "Main", false},
      {"Mainly.UserRule", "Main", false},
      {"Other.Main", "Main", false},
      {"Ma", "Main", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.taken, kov::ui::ModuleNameMatches(c.client.c_str(), c.pattern, session))
        << c.client << " / " << c.pattern;
  }
}

// Gives the environment a module name to work with; the test never opens a window from it.
class NamedDialog : public kov::ui::PluginDialog {
 public:
  NamedDialog() : PluginDialog(1, "UserRule") {}
};

TEST(UiEnvironment, HostNameAndModuleName) {
  NamedDialog dialog;
  kov::ui::UiEnvironment& environment = dialog.Environment();
  EXPECT_EQ("Unknown", environment.HostName());
  // The rows build on each other: a refused name must leave the one set before it. 24 characters
  // are the longest name taken, the 25th makes it fail, and null fails too, while an empty name is
  // accepted.
  const struct {
    const char* name;
    HRESULT result;
    const char* kept;
  } cases[] = {
      {"Main", 0, "Main"},
      {"123456789012345678901234", 0, "123456789012345678901234"},
      {"1234567890123456789012345", E_FAIL, "123456789012345678901234"},
      {nullptr, E_FAIL, "123456789012345678901234"},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, environment.SetHostName(c.name)) << (c.name ? c.name : "(null)");
    EXPECT_EQ(c.kept, environment.HostName()) << (c.name ? c.name : "(null)");
  }
  EXPECT_EQ("UserRule", environment.FullName());  // empty host: the module alone
  environment.SetHostName("Main");
  EXPECT_EQ("Main.UserRule", environment.FullName());
  // Room for four characters and the terminator: "UserRule" is cut to "User", and the cut still
  // counts as success.
  char buffer[5] = "xxxx";
  EXPECT_EQ(0, environment.GetModuleName(buffer, sizeof(buffer)));
  EXPECT_STREQ("User", buffer);
  EXPECT_EQ(0, environment.GetModuleName(nullptr, 10));
}

TEST(VnCommonPlug, NeverLoadsFromTheCurrentDirectory) {
  char bin[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, bin, MAX_PATH);
  std::string bin_folder(bin);
  // Drops the program's file name and the backslash before it, leaving the folder.
  bin_folder.resize(bin_folder.find_last_of('\\'));
  kov_test::TempDir empty;
  // The current directory belongs to the whole process, so it is kept here and put back before the
  // second half.
  char previous[MAX_PATH] = {};
  ::GetCurrentDirectoryA(MAX_PATH, previous);
  ::SetCurrentDirectoryA(bin_folder.c_str());  // VnCommon.dll lies here
  kov::ui::VnCommonPlug elsewhere(empty.Path(), "");
  // EXPECT and not ASSERT until the directory is restored: a failed ASSERT would leave the
  // function and later tests would run in the wrong folder.
  EXPECT_EQ(nullptr, elsewhere.GetObject(10, 0));
  EXPECT_FALSE(elsewhere.Loaded());
  // With no library loaded the release answers 0; the address only serves as a pointer that is not
  // null.
  EXPECT_EQ(0, elsewhere.ReleaseObject(10, &elsewhere));
  ::SetCurrentDirectoryA(previous);

  kov::ui::VnCommonPlug second(empty.Path(), bin_folder);  // the install folder is the second place
  void* object = second.GetObject(10, 0);
  ASSERT_NE(nullptr, object);
  // An id the library does not know gives null even though the library is loaded.
  EXPECT_EQ(nullptr, second.GetObject(77, 0));
  // GetObject's result lies one pointer past the interface pointer, so it is stepped back before
  // it is released.
  EXPECT_EQ(1, second.ReleaseObject(10, kov::StepBackObject(object)));
}

}  // namespace
