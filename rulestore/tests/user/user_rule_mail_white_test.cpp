// Mail ports, the active-defence white list and the MD5 marks of process rules.

#include <string>

#include "user_store_fixture.h"

using kov::CrcPairRecord;
using kov::MailPortRecord;
using kov::RecordList;
using kov_test::UpperCrc;

namespace {

// Checks three small parts of the store, each test over a database that OpenWith fills and opens
// before any other call. The mail port tests change rows and compare the whole listing as one
// string. The white list tests add modules by path and look them up by other spellings of that
// path, since rows are matched by CRC and not by text. The MD5 tests compare a given text with the
// mark kept in a ProcControl row.
class MailPortTest : public kov_test::UserStoreTest {};

// Puts active, port and protocol of each record into one string in list order, so a single
// comparison covers the fields, the order and the number of records.
std::string Describe(const RecordList<MailPortRecord>& ports) {
  std::string text;
  for (const MailPortRecord& p : ports) {
    text += "{" + std::to_string(p.Active) + "," + std::to_string(p.Port) + "," + std::to_string(p.Protocol) + "}";
  }
  return text;
}

TEST_F(MailPortTest, ListedByPortWithTheRecordsFieldOrder) {
  // Port 110 is inserted before 25 and the columns are named in another order than the record's
  // fields. The row (25,2,0) must come out first, as {0,25,2}.
  OpenWith("insert into MailPort (Port,Protocol,Active) values (110,1,1),(25,2,0);");
  RecordList<MailPortRecord> ports;
  ASSERT_EQ(1, store_->EnumMailPorts(&ports));
  EXPECT_EQ("{0,25,2}{1,110,1}", Describe(ports));
}

TEST_F(MailPortTest, InsertUpdateDelete) {
  OpenWith("insert into MailPort (Port,Protocol,Active) values (110,1,1);");
  const MailPortRecord smtp = {1, 25, kov::kMailProtocolSmtp};
  EXPECT_EQ(1, store_->InsertMailPort(&smtp));
  EXPECT_EQ(0, store_->InsertMailPort(&smtp)) << "one row per port";
  const MailPortRecord pop3_off = {0, 110, kov::kMailProtocolPop3};
  EXPECT_EQ(1, store_->UpdateMailPort(&pop3_off));
  // Deleting counts as done when no row matches, so 1 does not mean that a row was removed.
  EXPECT_EQ(1, store_->DelMailPort(995)) << "a port that is not listed";
  RecordList<MailPortRecord> ports;
  ASSERT_EQ(1, store_->EnumMailPorts(&ports));
  EXPECT_EQ("{1,25,2}{0,110,1}", Describe(ports));
  EXPECT_EQ(1, store_->DelMailPort(110));
  // Emptied so that the next comparison sees only what the second listing delivers.
  ports.clear();
  ASSERT_EQ(1, store_->EnumMailPorts(&ports));
  EXPECT_EQ("{1,25,2}", Describe(ports));
  EXPECT_EQ(0, store_->InsertMailPort(nullptr));
  EXPECT_EQ(0, store_->UpdateMailPort(nullptr));
}

class WhiteListTest : public kov_test::UserStoreTest {
 protected:
  // An existing module under folders with long names, so that the system has
  // a short form for it that differs from the long one.
  void MakeModule() {
    const std::string root = folders_.DataFile("Program Files");
    // CreateDirectoryA makes only the last folder of a path, so the outer one has to come first.
    ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((root + "\\Application Folder").c_str(), nullptr));
    module_ = root + "\\Application Folder\\a.dll";
    // The file must exist, because GetShortPathNameA fails for a path that is not there.
    ASSERT_TRUE(kov_test::WriteFileText(module_, "MZ"));
    char short_form[MAX_PATH] = {};
    ASSERT_NE(0u, GetShortPathNameA(module_.c_str(), short_form, MAX_PATH));
    short_ = short_form;
    // On a volume without short names both forms would be equal and the lookups by short form
    // would prove nothing, so the test stops here.
    ASSERT_NE(module_, short_);
  }

  std::string module_;
  std::string short_;
};

TEST_F(WhiteListTest, FoundAndDeletedByEitherForm) {
  OpenWith();
  MakeModule();
  ASSERT_EQ(1, store_->AddWhiteListModule(0, module_.c_str()));
  EXPECT_EQ(1, store_->IsWhiteListModule(0, module_.c_str()));
  EXPECT_EQ(1, store_->IsWhiteListModule(0, short_.c_str())) << short_;
  // The same file name in another folder is no match: the whole path counts.
  EXPECT_EQ(0, store_->IsWhiteListModule(0, "C:\\Other\\a.dll"));

  RecordList<CrcPairRecord> crcs;
  ASSERT_EQ(1, store_->EnumWhiteListCrcs(&crcs));
  ASSERT_EQ(1u, crcs.size());
  EXPECT_EQ(UpperCrc(module_), crcs[0].LongCrc);
  EXPECT_EQ(UpperCrc(short_), crcs[0].ShortCrc);
  EXPECT_EQ(0u, crcs[0].Reserved);

  kov_test::TextSink names;
  ASSERT_EQ(1, store_->EnumWhiteListModules(0, &names));
  EXPECT_EQ(std::vector<std::string>{module_}, names.texts);

  // The table keys modules by their long CRC: a second plain add of the same
  // module fails and leaves one row; the list form replaces it.
  EXPECT_EQ(0, store_->AddWhiteListModule(0, module_.c_str()));
  EXPECT_EQ(1, Count("select count(*) from ActiveDefWhiteList"));

  // One row stands for both forms, so deleting by the short one also makes the long one unknown.
  EXPECT_EQ(1, store_->DelWhiteListModule(0, short_.c_str()));
  EXPECT_EQ(0, store_->IsWhiteListModule(0, module_.c_str()));
  EXPECT_EQ(1, store_->DelWhiteListModule(0, module_.c_str())) << "deleting what is not listed";
}

TEST_F(WhiteListTest, ListAddReplacesAndClearEmpties) {
  OpenWith();
  // The apostrophe must reach the table as plain text and not end an SQL string. The third path
  // differs from the first only in letter case, so three paths give two rows.
  kov::StringList modules{"C:\\a.dll", "C:\\it's\\b.dll", "c:\\A.DLL"};
  ASSERT_EQ(1, store_->AddWhiteListModules(0, &modules));
  EXPECT_EQ(2, Count("select count(*) from ActiveDefWhiteList")) << "the two spellings of a.dll are one module";
  kov_test::TextSink names;
  ASSERT_EQ(1, store_->EnumWhiteListModules(0, &names));
  EXPECT_EQ(2u, names.texts.size());
  EXPECT_EQ(1, store_->IsWhiteListModule(0, "C:\\IT'S\\B.DLL"));
  EXPECT_EQ(1, store_->ClearWhiteList(0));
  EXPECT_EQ(0, Count("select count(*) from ActiveDefWhiteList"));
  EXPECT_EQ(0, store_->IsWhiteListModule(0, "C:\\a.dll"));
}

TEST_F(WhiteListTest, NullTextsFail) {
  OpenWith();
  EXPECT_EQ(0, store_->AddWhiteListModule(0, nullptr));
  EXPECT_EQ(0, store_->DelWhiteListModule(0, nullptr));
  EXPECT_EQ(0, store_->IsWhiteListModule(0, nullptr));
  EXPECT_EQ(0, store_->AddWhiteListModules(0, nullptr));
  EXPECT_EQ(0, store_->EnumWhiteListModules(0, nullptr));
  EXPECT_EQ(0, store_->EnumWhiteListCrcs(nullptr));
}

class Md5MarkTest : public kov_test::UserStoreTest {};

TEST_F(Md5MarkTest, ComparedExactly) {
  OpenWith("insert into ProcControl (ID,ProcessID,MD5) values (7,1,'0123abcd'),(8,1,NULL);");
  struct Case {
    const char* md5;
    int id;
    int expected;
  };
  // Letter case counts here, unlike in module paths. The NULL mark of row 8 equals nothing, not
  // even an empty text, and row 9 does not exist. The quoted text is compared as a value, so it
  // cannot turn the condition true.
  const Case cases[] = {
      {"0123abcd", 7, 1}, {"0123ABCD", 7, 0}, {"0123abcd", 8, 0}, {"", 8, 0},
      {"0123abcd", 9, 0}, {nullptr, 7, 0},    {"' or '1'='1", 7, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, store_->CheckProcRuleMD5(c.md5, c.id)) << (c.md5 ? c.md5 : "(null)") << " " << c.id;
  }
  ASSERT_EQ(1, store_->SetProcRuleMD5("FFEE'00", 8));
  EXPECT_EQ(1, store_->CheckProcRuleMD5("FFEE'00", 8));
  EXPECT_EQ(0, store_->SetProcRuleMD5(nullptr, 8));
  // Marking row 8 must leave the mark of row 7 alone.
  EXPECT_EQ("0123abcd", Text("select MD5 from ProcControl where ID = 7"));
}

}  // namespace
