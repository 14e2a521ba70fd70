// Texts in the Chinese ANSI code page (936, GBK) are stored as UTF-8 and come
// back unchanged. This program runs with GetACP() == 936.

#include <windows.h>

#include <string>

#include "user_store_fixture.h"

namespace {

// The GBK bytes are all 0xA4 or above, so none of them is an ASCII letter and ASCII upper-casing
// leaves them alone. Written as escapes, they do not depend on the encoding of the source file.
const std::string kGbkName = "C:\\\xD6\xD0\xCE\xC4\\\xB9\xA4\xBE\xDF.exe";        // C:\中文\工具.exe
const std::string kUtf8Name = "C:\\\xE4\xB8\xAD\xE6\x96\x87\\\xE5\xB7\xA5\xE5\x85\xB7.exe";
// The apostrophe would end an SQL string literal early if the text went into a statement unquoted.
const std::string kGbkRule = "\xB9\xE6\xD4\xF2 it's";                               // 规则 it's

class UserStoreCodePageTest : public kov_test::UserStoreTest {};

TEST_F(UserStoreCodePageTest, NonAsciiTextsRoundTrip) {
  // Checked first, because the byte strings above stand for these characters only under code page
  // 936.
  ASSERT_EQ(936u, GetACP()) << "run with KOV_CODEPAGE=936";
  OpenWith();
  kov::ProcessControlEntry entry;
  entry.Op = kov::kOpInsert;
  entry.ProcessName = kGbkName;
  entry.UserActive = 1;
  kov::FileRuleItem file;
  file.Op = kov::kOpInsert;
  file.UserActive = 1;
  file.RuleName = kGbkRule;
  file.TargetFileName = kGbkName;
  entry.FileRules.push_back(file);
  ASSERT_EQ(1, store_->ApplyControlEntry(&entry));
  EXPECT_EQ(kUtf8Name, Text("select ProcessName from ProcessControlList"));
  EXPECT_EQ(kUtf8Name, Text("select TargetFileName from FileControl"));
  // The test never sets ProcessID, so the value compared here was put into the entry by
  // ApplyControlEntry. The cast turns a CRC above 0x7FFFFFFF into a negative int.
  EXPECT_EQ(static_cast<int>(kov_test::UpperCrc(kGbkName)), entry.ProcessID) << "the CRC is of the ANSI text";

  kov::RecordList<kov::ProcessControlEntry> listed;
  ASSERT_EQ(1, store_->EnumControlEntries(&listed));
  ASSERT_EQ(1u, listed.size());
  EXPECT_EQ(kGbkName, listed[0].ProcessName);
  ASSERT_EQ(1u, listed[0].FileRules.size());
  EXPECT_EQ(kGbkRule, listed[0].FileRules[0].RuleName);
  EXPECT_EQ(kGbkName, listed[0].FileRules[0].TargetFileName);

  char name[64] = {};
  // The ID comes from the copy inside the entry that ApplyControlEntry was given; the local
  // variable file is not updated.
  ASSERT_EQ(1, store_->GetRuleText(0, entry.FileRules[0].ID, name, sizeof(name), nullptr, 0));
  EXPECT_EQ(kGbkRule, name);

  ASSERT_EQ(1, store_->AddWhiteListModule(0, kGbkName.c_str()));
  EXPECT_EQ(kUtf8Name, Text("select MoudleName from ActiveDefWhiteList"));
  kov_test::TextSink modules;
  ASSERT_EQ(1, store_->EnumWhiteListModules(0, &modules));
  EXPECT_EQ(std::vector<std::string>{kGbkName}, modules.texts);
  // The lookup takes the ANSI spelling again, although the row holds UTF-8.
  EXPECT_EQ(1, store_->IsWhiteListModule(0, kGbkName.c_str()));

  // The monitor gets the CRC of the ANSI text.
  kov::RecordList<kov::FileRuleRecord> records;
  ASSERT_EQ(1, store_->EnumUserFileRules(&records, 4, 0));
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(kov_test::UpperCrc(kGbkName), records[0].ProcessLongCrc);
  EXPECT_EQ(kov_test::UpperCrc(kGbkName), records[0].TargetLongCrc);
}

}  // namespace
