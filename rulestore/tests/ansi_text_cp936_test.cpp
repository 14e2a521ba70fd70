// Texts in the Chinese ANSI code page (936, GBK) through the store: this
// program runs with GetACP() == 936.

#include "ansi_text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fixture_db.h"
#include "kov/monitor_rule_store_api.h"
#include "kov_test/temp_dir.h"
#include "monitor_rule_store.h"
#include "name_crc.h"
#include "path_macros.h"
#include "rule_database.h"

namespace {

// "中文" and "测试" in GBK and in UTF-8.
const char kChineseGbk[] = "\xd6\xd0\xce\xc4";
// Each of these characters takes two bytes in GBK and three in UTF-8, so every constant holds two
// characters in 4 or 6 bytes. The length checks below rest on that.
const char kChineseUtf8[] = "\xe4\xb8\xad\xe6\x96\x87";
const char kTestGbk[] = "\xb2\xe2\xca\xd4";
const char kTestUtf8[] = "\xe6\xb5\x8b\xe8\xaf\x95";

// The store is given back through its own Release, so the smart pointer must not call delete on
// it.
struct StoreRelease {
  void operator()(kov::MonitorRuleStore* store) const { store->Release(); }
};

TEST(CodePage936Test, TheProgramRunsUnderCodePage936) {
  ASSERT_EQ(936u, GetACP());
  char page[8] = {};
  // The thread locale has to name the same code page as GetACP. The call returns the length
  // written, or 0 on failure, and 8 bytes leave room for "936" and its terminator.
  ASSERT_GT(GetLocaleInfoA(GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE, page, sizeof(page)), 0);
  EXPECT_STREQ("936", page);
}

TEST(CodePage936Test, ConversionsRoundTrip) {
  const struct {
    std::string ansi, utf8;
  } cases[] = {
      {kChineseGbk, kChineseUtf8},
      {std::string("C:\\") + kTestGbk + "\\" + kChineseGbk + ".exe",
       std::string("C:\\") + kTestUtf8 + "\\" + kChineseUtf8 + ".exe"},
      {"plain ASCII", "plain ASCII"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.utf8, kov::AnsiToUtf8(c.ansi.c_str())) << c.utf8;
    EXPECT_EQ(c.ansi, kov::Utf8ToAnsi(c.utf8.c_str())) << c.utf8;
  }
  // Null is accepted and gives an empty string, the same result as empty input.
  EXPECT_EQ("", kov::AnsiToUtf8(nullptr));
  EXPECT_EQ("", kov::Utf8ToAnsi(nullptr));
}

TEST(CodePage936Test, LongTextsAreCutAtWholeCharacters) {
  std::string gbk, utf8;
  for (int i = 0; i < 300; ++i) {
    gbk += kTestGbk;
    utf8 += kTestUtf8;
  }
  // 1200 GBK bytes are 1800 UTF-8 bytes: at most 511 are kept, 170 whole
  // characters of 3 bytes.
  const std::string cut = kov::AnsiToUtf8(gbk.c_str());
  // 170 characters of 3 bytes make 510; a 511th byte would be the first byte of a split character,
  // so it is dropped.
  EXPECT_EQ(utf8.substr(0, 510), cut);
  // 600 characters back to ANSI: 511 kept for a rule text, all for hashing.
  EXPECT_EQ(gbk.substr(0, 1022), kov::Utf8ToAnsi(utf8.c_str(), kov::kMaxRuleTextChars));
  // These limits count characters, not bytes: 511 characters are 1022 GBK bytes above, while here
  // all 600 characters, 1200 bytes, come back.
  EXPECT_EQ(gbk, kov::Utf8ToAnsi(utf8.c_str(), kov::kMaxHashedTextChars));
}

TEST(CodePage936Test, NonAsciiNamesRoundTripThroughTheMonitorStore) {
  kov_test::ProductFolders folders("Kov");
  // The install folder itself has a Chinese name.
  const std::string install = folders.InstallDir() + "\\" + kChineseGbk;
  ASSERT_TRUE(CreateDirectoryA(install.c_str(), nullptr));
  folders.SetValue("installpath", install);
  // Must follow the change of "installpath" and come before the rules are read, so that %KOV%
  // expands to the Chinese folder.
  kov::ReloadPathMacros();
  const std::string program = install + "\\" + kTestGbk + " Long Program Name.exe";
  // Windows can give a short form only for a file that exists, so the program is created before
  // its CRCs are compared.
  ASSERT_TRUE(kov_test::WriteFileText(program, "x"));

  const std::string db_path = install + "\\VnMon.db";
  ASSERT_TRUE(kov_test::MakeMonitorDatabase(
      db_path,
      std::string("insert into FileControl (ID,ProcessName,TargetFileName,RuleLevel) values (1,'%KOV%\\") +
          kTestUtf8 + " Long Program Name.exe','C:\\" + kChineseUtf8 + "\\x.txt',0);"));
  std::unique_ptr<kov::MonitorRuleStore, StoreRelease> store(kov::NewMonitorRuleStore());
  ASSERT_EQ(1, store->OpenDatabase());
  kov::RecordList<kov::FileRuleRecord> rules;
  ASSERT_EQ(1, store->EnumFileRules(&rules, 1, 0, 0));
  ASSERT_EQ(1u, rules.size());

  kov::PathCrcSet expected_program, expected_target;
  kov::PathCrcs(program.c_str(), &expected_program);
  kov::PathCrcs((std::string("C:\\") + kChineseGbk + "\\x.txt").c_str(), &expected_target);
  EXPECT_NE(expected_program.LongCrc, expected_program.ShortCrc) << "the program has a short form";
  EXPECT_EQ(expected_program.LongCrc, rules[0].ProcessLongCrc);
  EXPECT_EQ(expected_program.ShortCrc, rules[0].ProcessShortCrc);
  EXPECT_EQ(expected_target.LongCrc, rules[0].TargetLongCrc);
  // "C:\" is 3 bytes, the two characters are 4 and "\x.txt" is 6, which makes 13; counted in UTF-8
  // it would be 15.
  EXPECT_EQ(13u, rules[0].TargetLongLen);  // in GBK bytes
  store.reset();

  // The database opened there is the file with the Chinese name.
  const std::wstring wide = std::wstring(L"\\") + L"\x4e2d\x6587" + L"\\VnMon.db";
  wchar_t install_wide[MAX_PATH] = {};
  // Only the folder above the Chinese one goes through the ANSI code page. The Chinese part is
  // spelled in UTF-16, so a file created under a garbled name would not be found here.
  MultiByteToWideChar(CP_ACP, 0, folders.InstallDir().c_str(), -1, install_wide, MAX_PATH);
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((std::wstring(install_wide) + wide).c_str()));
}

TEST(CodePage936Test, SetVersionInAChineseFolder) {
  kov_test::ProductFolders folders("Kov");
  const std::string data = folders.DataDir() + "\\" + kTestGbk;
  ASSERT_TRUE(CreateDirectoryA(data.c_str(), nullptr));
  folders.SetValue("datapath", data);
  ASSERT_TRUE(kov_test::MakeUserDatabase(data + "\\VnUser.db", "insert into Version values (1);"));
  kov::RuleDatabase db(kov::RuleDatabaseFile::kUser);
  ASSERT_EQ(1, db.Open());
  EXPECT_EQ(1, db.GetVersion());
  // A null batch is allowed: only the version number is written.
  EXPECT_EQ(1, db.SetVersion(2, nullptr));
  // Reads the file through a separate SQLite connection, which shows that the new version reached
  // the database in the Chinese folder and not just the open object.
  EXPECT_EQ(2, kov_test::QueryInt(data + "\\VnUser.db", "select Version from Version;"));
}

}  // namespace
