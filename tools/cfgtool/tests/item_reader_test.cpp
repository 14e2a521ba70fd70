// The item reader g_CfgMamanger and the full client CVnConfigBase, against
// VNAPPMGR.DLL beside the test program.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "config_store.h"
#include "config_text.h"
#include "kov/app_manager_loader.h"
#include "kov/appmgr.h"
#include "kov/cfg_manager.h"
#include "kov/debug_log.h"
#include "kov/vn_config_base.h"
#include "kov_test/temp_dir.h"

namespace kov {
namespace {

constexpr uint32_t kLevels[] = {0x4002, 0};
constexpr uint32_t kMonitors[] = {0x4002, 2, 0};

// A text that does not parse leaves the file untouched, because Replace runs only after a
// successful parse.
bool WriteConfig(const std::string& file, const std::string& text) {
  ConfigTree tree;
  std::string error;
  return ParseConfigText(text, &tree, &error) && ConfigStore::Replace(file, tree) == kCfgOk;
}

// The tests depend on these values: 2 and 3 are the levels they read back, the attribute on item
// 101 makes it the locked item, and items 5 and 6 serve the narrow and the wide text getter.
const char kSmallConfig[] =
    "[1 3]\n3 = text \"check\"\n"
    "[0x4002]\n10 = int 2\n11 = int 3\n"
    "[0x4002 2]\n100 = int 1\n101 = int 1 @3=0x4\n5 = text \"Office\"\n6 = wtext \"Notes\"\n";

// Product "Kov" with its data folder holding kSmallConfig.
class ItemReaderTest : public ::testing::Test {
 protected:
  // Only the file is prepared here. Each test initialises the reader itself, since some need it
  // uninitialised or started with other arguments.
  void SetUp() override { ASSERT_TRUE(WriteConfig(product_.DataFile("VnConfig.cfg"), kSmallConfig)); }
  // The reader is one global object shared by the tests, so it must not stay initialised after one
  // of them. This also runs after tests that never initialised it or have already shut it down.
  void TearDown() override { g_CfgMamanger.Uninitialize(); }
  kov_test::ProductFolders product_{"Kov"};
};

TEST_F(ItemReaderTest, ReadsAndWritesItemsOfTheProductsFile) {
  ASSERT_EQ(1, g_CfgMamanger.Initialize("Kov", 0));
  EXPECT_EQ(2, g_CfgMamanger.GetItemInt(kLevels, 10, -1));
  EXPECT_EQ(3, g_CfgMamanger.GetItemInt(kLevels, 11, -1));
  EXPECT_EQ(-1, g_CfgMamanger.GetItemInt(kLevels, 12, -1)) << "missing item";
  char text[32];
  // The narrow getter answers the length without the terminator, 6 for "Office". The wide getter
  // below answers just 1 for success.
  EXPECT_EQ(6, g_CfgMamanger.GetItemString(kMonitors, 5, "", text, sizeof(text)));
  EXPECT_STREQ("Office", text);
  wchar_t wide[16];
  EXPECT_EQ(1, g_CfgMamanger.GetItemWString(kMonitors, 6, L"", wide, sizeof(wide)));
  EXPECT_STREQ(L"Notes", wide);

  EXPECT_EQ(1, g_CfgMamanger.SetItemInt(kLevels, 10, 1));
  EXPECT_EQ(1, g_CfgMamanger.SetItemString(kMonitors, 5, "Notes"));
  EXPECT_EQ(1, g_CfgMamanger.GetItemInt(kLevels, 10, -1));
  EXPECT_EQ(5, g_CfgMamanger.GetItemString(kMonitors, 5, "", text, sizeof(text)));
}

TEST_F(ItemReaderTest, BadRequestsFailClearlyAndLoseNothing) {
  ASSERT_EQ(1, g_CfgMamanger.Initialize("Kov", 0));
  std::string before = kov_test::ReadFileText(product_.DataFile("VnConfig.cfg"));
  // Longer than the path limit and without a closing 0, so the reader has to give up at its own
  // limit instead of searching on for the end.
  uint32_t no_end[kNodePathWords + 4];
  for (uint32_t& id : no_end) id = 0x4002;
  const uint32_t empty[] = {0};
  std::string huge(kCfgMaxValueSize + 10, 'x');
  char text[8] = "";
  // The calls run while the array is being initialised, in the order written. `text` is shared by
  // the last two cases, so afterwards it holds the default from the final one.
  struct Case {
    const char* name;
    int result;
    int expected;
  } cases[] = {
      {"GetItemInt, 65 ids without 0", g_CfgMamanger.GetItemInt(no_end, 10, -7), -7},
      {"SetItemInt, 65 ids without 0", g_CfgMamanger.SetItemInt(no_end, 10, 1), 0},
      {"GetItemInt, empty path", g_CfgMamanger.GetItemInt(empty, 10, -7), -7},
      {"GetItemInt, null path", g_CfgMamanger.GetItemInt(nullptr, 10, -7), -7},
      {"SetItemInt, locked item", g_CfgMamanger.SetItemInt(kMonitors, 101, 0), 0},
      {"SetItemInt over a text", g_CfgMamanger.SetItemInt(kMonitors, 5, 0), 0},
      {"SetItemString, oversized", g_CfgMamanger.SetItemString(kMonitors, 5, huge.c_str()), 0},
      {"GetItemString, text longer than the buffer", g_CfgMamanger.GetItemString(kMonitors, 5, "", text, 4),
       0},
      {"GetItemString, missing item with default",
       g_CfgMamanger.GetItemString(kMonitors, 77, "dflt", text, 8), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, c.result) << c.name;
  EXPECT_STREQ("dflt", text);
  EXPECT_EQ(before, kov_test::ReadFileText(product_.DataFile("VnConfig.cfg")))
      << "nothing changed in the file";
  // The file comparison covers what is stored; this shows that the refused write did not change
  // the value the reader itself returns either.
  EXPECT_EQ(1, g_CfgMamanger.GetItemInt(kMonitors, 101, -1)) << "the locked item kept its value";
}

TEST_F(ItemReaderTest, UnknownNodeReadsDefaultAndIsMarkedAsCreatedByItsFirstWrite) {
  ASSERT_EQ(1, g_CfgMamanger.Initialize("Kov", 0));
  const std::string file = product_.DataFile("VnConfig.cfg");
  const std::string before = kov_test::ReadFileText(file);
  const uint32_t unknown[] = {0x4002, 77, 0};
  EXPECT_EQ(-3, g_CfgMamanger.GetItemInt(unknown, 1, -3));
  EXPECT_EQ(before, kov_test::ReadFileText(file)) << "a read never writes";
  ASSERT_EQ(1, g_CfgMamanger.SetItemInt(unknown, 1, 9));
  EXPECT_EQ(9, g_CfgMamanger.GetItemInt(unknown, 1, -3));
  std::shared_ptr<ConfigStore> store;
  // Opens the file through the store, because the reader's getters would not show the attributes
  // of item 0.
  ASSERT_EQ(kCfgOk, ConfigStore::Open(file, &store));
  store->Read([](const ConfigTree& tree) {
    auto node = tree.nodes.find(NodePath{0x4002, 77});
    // The callback returns a value, so ASSERT cannot be used in it. The condition below repeats
    // the check to keep the end iterator from being dereferenced.
    EXPECT_NE(tree.nodes.end(), node);
    if (node != tree.nodes.end() && node->second.count(0)) {
      // The first write to an unknown node stores more than the item asked for: the node also gets
      // an item 0 whose origin attribute is 7.
      EXPECT_EQ(7u, node->second.at(0).attributes.at(kAttrOrigin));
    } else {
      ADD_FAILURE() << "item 0 of the created node carries the origin";
    }
    EXPECT_EQ(2, tree.nodes.at(NodePath{0x4002}).at(10).number) << "the rest of the file is kept";
    return kCfgOk;
  });
}

// A node that cannot be opened (a bad path, or the file gone after the
// reader was initialised): both text getters answer 0 and leave an empty text.
TEST_F(ItemReaderTest, TextGettersOnANodeThatCannotBeOpened) {
  ASSERT_EQ(1, g_CfgMamanger.Initialize("Kov", 0));
  const uint32_t empty_path[] = {0};
  struct Case {
    const char* name;
    const uint32_t* path;
    bool remove_file;
  };
  // The case that removes the file has to stay last, since the file is not written again within
  // this test.
  const Case kCases[] = {{"empty path", empty_path, false}, {"file removed", kMonitors, true}};
  for (const Case& c : kCases) {
    if (c.remove_file) {
      ASSERT_TRUE(DeleteFileA(product_.DataFile("VnConfig.cfg").c_str())) << c.name;
    }
    char text[16];
    // The filler shows that the getter itself wrote the terminator; an untouched buffer would
    // still begin with '#'.
    memset(text, '#', sizeof(text));
    // The default is not used here, unlike for a missing item in a node that opens, where the
    // getter copies it and answers 1. The integer getter below does return its default in both
    // situations.
    EXPECT_EQ(0, g_CfgMamanger.GetItemString(c.path, 5, "dflt", text, sizeof(text))) << c.name;
    EXPECT_STREQ("", text) << c.name;
    wchar_t wide[16];
    wmemset(wide, L'#', 16);
    EXPECT_EQ(0, g_CfgMamanger.GetItemWString(c.path, 6, L"dflt", wide, sizeof(wide))) << c.name;
    EXPECT_EQ(0, wcscmp(L"", wide)) << c.name;
    EXPECT_EQ(-4, g_CfgMamanger.GetItemInt(c.path, 100, -4)) << c.name;
  }
}

TEST_F(ItemReaderTest, WideDefaultMustFitWithItsTerminator) {
  ASSERT_EQ(1, g_CfgMamanger.Initialize("Kov", 0));
  struct Case {
    const wchar_t* def;
    // Counted in bytes, with 2 bytes to a wchar_t. L"abc" and its terminator take 8, and the size
    // must be larger than that: 10 is enough, 8 is not.
    int buffer_bytes;
    int expected;
    const wchar_t* content;
  } cases[] = {
      {L"abc", 10, 1, L"abc"},   // 8 bytes < 10
      {L"abc", 8, 0, nullptr},   // needs exactly the buffer: does not fit
      {L"abcd", 8, 0, nullptr},  // larger
      {L"", 8, 1, L""},          // no default: emptied
  };
  for (const Case& c : cases) {
    // The real buffer has 16 bytes, more than the sizes passed in the cases.
    wchar_t buffer[8];
    wmemset(buffer, L'#', 8);
    EXPECT_EQ(c.expected, g_CfgMamanger.GetItemWString(kMonitors, 99, c.def, buffer, c.buffer_bytes))
        << c.def;
    // After a refused default only the answer is checked, not what is left in the buffer.
    if (c.content) {
      EXPECT_EQ(0, wcscmp(c.content, buffer)) << c.def;
    }
  }
}

TEST_F(ItemReaderTest, UninitialisedReaderNeverLoadsTheManager) {
  // GetModuleHandleA only looks the library up and does not load it. The check needs the earlier
  // tests in this process to have released the library, which makes the fixture's TearDown matter
  // here.
  ASSERT_EQ(nullptr, GetModuleHandleA(kAppMgrLibrary));
  char text[16];
  wchar_t wide[16];
  EXPECT_EQ(5, g_CfgMamanger.GetItemInt(kLevels, 10, 5));
  EXPECT_EQ(0, g_CfgMamanger.SetItemInt(kLevels, 10, 1));
  EXPECT_EQ(0, g_CfgMamanger.SetItemString(kMonitors, 5, "x"));
  // Without a manager the text getters still deliver the default and answer 1, while the setters
  // answer 0.
  EXPECT_EQ(1, g_CfgMamanger.GetItemString(kLevels, 10, "dflt", text, sizeof(text)));
  EXPECT_STREQ("dflt", text);
  EXPECT_EQ(1, g_CfgMamanger.GetItemWString(kLevels, 10, L"w", wide, sizeof(wide)));
  EXPECT_STREQ(L"w", wide);
  EXPECT_EQ(nullptr, g_CfgMamanger.ReadWriteItem(kLevels, kItemReaderAccess));
  EXPECT_EQ(nullptr, GetModuleHandleA(kAppMgrLibrary));
}

TEST_F(ItemReaderTest, ConfigurationFileNames) {
  EXPECT_EQ(product_.DataFile("VnConfig.cfg"), ProductConfigFile("Kov"));
  product_.RemoveKey();
  EXPECT_EQ("VnConfig.cfg", ProductConfigFile("Kov")) << "no data folder: the bare name";
  // A path with "\" is used as it is: this one does not exist, whatever the data folder holds.
  kov_test::TempDir elsewhere;
  // The second call on the same path succeeds once the file exists, so a failed Initialize does
  // not block a later one.
  EXPECT_EQ(0, g_CfgMamanger.Initialize(elsewhere.File("VnConfig.cfg").c_str(), 0));
  ASSERT_TRUE(WriteConfig(elsewhere.File("VnConfig.cfg"), kSmallConfig));
  EXPECT_EQ(1, g_CfgMamanger.Initialize(elsewhere.File("VnConfig.cfg").c_str(), 0));
}

// Initialize's answer for files beside the product and beside the program.
TEST_F(ItemReaderTest, FallbackToTheCopyBesideTheProgram) {
  std::string beside = ProgramConfigFile();
  ASSERT_TRUE(WriteConfig(beside, "[1 3]\n3 = text \"beside\"\n[0x4002]\n10 = int 3\n"));
  // The level tells which file was used: 2 comes from the product's file, 3 from the copy beside
  // the program, and -1 means that no configuration was opened. The bad file in the second case
  // holds 1, so reading it by mistake would show.
  struct Case {
    const char* name;
    const char* data_file;  // null: missing; "damaged": not a configuration
    int fallback;
    int expected;
    int level;  // item 10 of {0x4002} afterwards
  } cases[] = {
      {"good file", kSmallConfig, 1, 1, 2},
      {"empty check text, fallback", "[1 3]\n3 = text \"\"\n[0x4002]\n10 = int 1\n", 1, 1, 3},
      {"empty check text, no fallback", "[1 3]\n3 = text \"\"\n", 0, 0, -1},
      {"non-ASCII check text, no fallback", "[1 3]\n3 = text \"\\xB2\"\n", 0, 0, -1},
      {"missing file, fallback", nullptr, 1, 1, 3},
      {"missing file, no fallback", nullptr, 0, 0, -1},
      {"damaged file, fallback", "damaged", 1, 1, 3},
  };
  for (const Case& c : cases) {
    std::string file = product_.DataFile("VnConfig.cfg");
    // Removes the file left by SetUp or by the previous case; a case with a null data_file then
    // really has none.
    DeleteFileA(file.c_str());
    if (c.data_file && strcmp(c.data_file, "damaged") == 0) {
      // Written directly, because WriteConfig can only produce a well-formed configuration.
      ASSERT_TRUE(kov_test::WriteFileText(file, "VNCFGSTR\x01"));
    } else if (c.data_file) {
      ASSERT_TRUE(WriteConfig(file, c.data_file)) << c.name;
    }
    EXPECT_EQ(c.expected, g_CfgMamanger.Initialize("Kov", c.fallback)) << c.name;
    EXPECT_EQ(c.level, g_CfgMamanger.GetItemInt(kLevels, 10, -1)) << c.name;
    g_CfgMamanger.Uninitialize();
  }
  // The copy lies in the program's folder, outside the temporary product folders, so it has to be
  // deleted here or it would stay for later tests.
  DeleteFileA(beside.c_str());
}

TEST_F(ItemReaderTest, FullClientOpensItsEnvironment) {
  CVnConfigBase client(nullptr);
  const uint32_t descriptor[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x4013};
  // No file name is given, yet the client reaches the product's file: the node opened below holds
  // item 5 of kSmallConfig.
  ASSERT_EQ(0, client.InitializeVnConfig(0x4013, descriptor, nullptr));
  ASSERT_NE(nullptr, client.CfgMgr());
  EXPECT_EQ(3u, client.RootPathCount());
  EXPECT_EQ(0x4013u, client.RootPath()[2]);
  uint32_t path[] = {0x4002, 2, 0};
  uint32_t flags = kNodeRead;
  IVNConfigNode* node = nullptr;
  ASSERT_EQ(kCfgOk, client.CfgMgr()->OpenNode(path, &flags, descriptor, &node));
  uint32_t size = 0;
  // A null buffer with size 0 asks for the size needed. The answer is 7, the six letters of
  // "Office" and the terminator, where GetItemString reports 6.
  EXPECT_EQ(kCfgMoreData, node->ReadRaw(5, nullptr, &size));
  EXPECT_EQ(7u, size);
  // OpenNode handed out a reference, and the caller gives it back while the client that supplied
  // the manager still exists.
  node->Release();

  CVnConfigBase missing(nullptr);
  kov_test::TempDir dir;
  EXPECT_EQ(-1, missing.InitializeVnConfig(0x4013, descriptor, dir.File("none.cfg").c_str()))
      << "a file the manager refuses: no environment";
  CVnConfigBase no_library(dir.Path().c_str());
  EXPECT_EQ(-1, no_library.InitializeVnConfig(0x4013, descriptor, nullptr)) << "no VNAPPMGR.DLL there";
}

// The clients' failures are logged with the lines the modules' logs show.
TEST_F(ItemReaderTest, FailuresAreLogged) {
  std::string log = product_.DataFile("config.log");
  // The level has to let both kinds of line through, as the cases expect [ERR] and [INF] entries.
  ASSERT_TRUE(kov_test::WriteFileText(product_.DataFile("KOV.INI"),
                                      "[DEBUG]\r\nLEVEL=0xFF\r\nOUTPUT=1\r\nLOGNAME=" + log + "\r\n"));
  LogWrite(nullptr, 0, 0, 0, nullptr);  // re-read KOV.INI now
  const uint32_t descriptor[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x4013};
  kov_test::TempDir empty;
  struct Case {
    const char* name;
    const char* folder;
    std::string file;
    int expected;
    const char* line;
  } cases[] = {
      {"no manager library", empty.Path().c_str(), product_.DataFile("VnConfig.cfg"), -1,
       "[ERR]CVnConfigBase::InitializeVnConfig: GetVnModule Failed!"},
      {"no configuration file", nullptr, empty.File("none.cfg"), -1,
       "[ERR]CVnConfigBase::InitializeVnConfig:CreateAppEnv Failed(Result=0x8004C001)."},
      {"good", nullptr, product_.DataFile("VnConfig.cfg"), 0,
       "[INF]CVnConfigBase::InitializeVnConfig: GetPath(PathSize=3),Result=0x00000000"},
  };
  for (const Case& c : cases) {
    CVnConfigBase client(c.folder);
    EXPECT_EQ(c.expected, client.InitializeVnConfig(0x4013, descriptor, c.file.c_str())) << c.name;
    // The log grows from case to case and is searched as a whole. This works because the expected
    // lines differ, so an earlier case cannot satisfy a later one.
    EXPECT_NE(std::string::npos, kov_test::ReadFileText(log).find(c.line)) << c.name;
  }

  // The reader has to be initialised first: without a manager ReadWriteItem also answers null, but
  // then there would be no attempt to open the node and no line about it.
  ASSERT_EQ(1, g_CfgMamanger.Initialize("Kov", 0));
  const uint32_t empty_path[] = {0};
  EXPECT_EQ(nullptr, g_CfgMamanger.ReadWriteItem(empty_path, kItemReaderAccess));
  EXPECT_NE(std::string::npos, kov_test::ReadFileText(log).find("Create Node Failed! ret=8004C003"));
  // Shuts the reader down so that the next Initialize has to look for the library in the empty
  // folder given as its third argument.
  g_CfgMamanger.Uninitialize();
  EXPECT_EQ(0, g_CfgMamanger.Initialize("Kov", 0, empty.Path().c_str()));
  EXPECT_NE(std::string::npos, kov_test::ReadFileText(log).find("GetVnModule Failed!"));

  // The log settings outlive this test in the process, so the file is deleted before the call
  // below reads them again.
  DeleteFileA(product_.DataFile("KOV.INI").c_str());
  LogWrite(nullptr, 0, 0, 0, nullptr);  // logging off again
}

}  // namespace
}  // namespace kov
