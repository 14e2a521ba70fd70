// The active user rules as the behaviour monitor receives them, rule texts,
// counts and the protected programs.

#include <cstring>
#include <string>

#include "user_store_fixture.h"

using kov::ApiRuleRecord;
using kov::CrcPairRecord;
using kov::FileRuleRecord;
using kov::ProcRuleRecord;
using kov::RecordList;
using kov::RegRuleRecord;
using kov_test::UpperCrc;

namespace {

// Programs 101 (control, active), 102 (control, inactive), 201 (protect,
// active, "*"), 202 (protect, inactive), 301 (run, active). Rules: some
// inactive, some of the other list's MonID.
const char kRows[] = R"sql(
insert into ProcessControlList (ProcessID,ProcessName,UserActive) values (101,'C:\Apps\One.exe',1);
insert into ProcessControlList (ProcessID,ProcessName,UserActive) values (102,'C:\Apps\Off.exe',0);
insert into ProcessProtectList (ProcessID,ProcessName,UserActive) values (201,'*',1);
insert into ProcessProtectList (ProcessID,ProcessName,UserActive) values (202,'C:\Apps\Off.exe',0);
insert into ProcessRunList (ProcessID,ProcessName,UserActive) values (301,'C:\Apps\Run.exe',1);
insert into FileControl (ID,ProcessID,TargetFileName,FileApiMark,IsDirectory,SubDirectory,UserAction,UserActive,RuleName,Description)
  values (11,101,'%KOVDATA%x.dat',7,0,1,258,1,'file one','the file rule'),
         (12,101,'C:\Off',7,0,0,1,0,'inactive',''),
         (13,102,'C:\Other',7,0,0,1,1,'inactive program','');
insert into RegControl (ID,ProcessID,TargetKeyName,RegApiMark,IsKey,SubKey,UserAction,UserActive,RuleName)
  values (21,101,'HKLM\Software\Kov',3,1,1,2,1,'reg one');
insert into ProcControl (ID,ProcessID,ParentProcName,ProcApiMark,UserAction,UserActive,RuleName,MonID)
  values (31,101,'C:\Apps\Parent.exe',9,1,1,'proc control',4),
         (32,301,'*',10,2,1,'proc run',16),
         (33,301,'C:\x.exe',10,2,1,'run rule of the wrong list',4);
insert into ApiControl (ID,ProcessID,NtApiMark,UserAction,UserActive,RuleName,Description,MonID)
  values (41,101,100,1,1,'api control','',4),
         (42,201,200,2,1,'api protect','',8),
         (43,201,300,2,0,'inactive protect','',8),
         (44,202,400,2,1,'protect of an inactive program','',8),
         (70000,201,500,3,1,'big id','',8);
)sql";

class UserRuleMonitorTest : public kov_test::UserStoreTest {};

TEST_F(UserRuleMonitorTest, FileRulesOnlyForTheControlList) {
  OpenWith(kRows);
  // None of these masks has the control list's bit 4 (24 is 8 + 16). File rules exist for that
  // list only, so the call succeeds with nothing to list, whereas the process and API calls give 0
  // when no list of theirs is asked for.
  for (std::uint32_t mask : {0u, 8u, 16u, 24u}) {
    RecordList<FileRuleRecord> records;
    EXPECT_EQ(1, store_->EnumUserFileRules(&records, mask, 0xFF)) << "mask " << mask;
    EXPECT_TRUE(records.empty()) << "mask " << mask;
  }
  RecordList<FileRuleRecord> records;
  // Rule 12 is inactive and rule 13 belongs to the inactive program 102, which leaves rule 11.
  ASSERT_EQ(1, store_->EnumUserFileRules(&records, 4, 4));
  ASSERT_EQ(1u, records.size()) << "inactive rules and programs are left out";
  const FileRuleRecord& r = records[0];
  const std::string target = folders_.DataDir() + "\\x.dat";  // %KOVDATA% ends with a backslash
  EXPECT_EQ(kov::MakeRuleKey(11, 4), r.RuleKey);
  EXPECT_EQ(UpperCrc("C:\\Apps\\One.exe"), r.ProcessLongCrc);
  // The test creates no such program on disk, so there is no separate short form and both CRCs are
  // those of the same text.
  EXPECT_EQ(UpperCrc("C:\\Apps\\One.exe"), r.ProcessShortCrc);
  EXPECT_EQ(UpperCrc(target), r.TargetLongCrc);
  EXPECT_EQ(target.size(), r.TargetLongLen);
  EXPECT_EQ(7u, r.FileApiMark);
  EXPECT_EQ(0, r.IsDirectory);
  EXPECT_EQ(1, r.SubDirectory);
  // 258 is 256 + 2, so the record's action keeps 2 and drops the higher part.
  EXPECT_EQ(2, r.Action) << "low byte of 258";
  EXPECT_EQ(1, r.Flag);

  records.clear();
  // 0xFB is 0xFF without the bit of value 4. The rule is still listed and only its flag falls to
  // 0, so the flag mask does not select rules.
  ASSERT_EQ(1, store_->EnumUserFileRules(&records, 4, 0xFB));
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(0, records[0].Flag) << "only bit 2 of the flag mask counts";
}

TEST_F(UserRuleMonitorTest, RegistryRulesHashTheKeyAsGiven) {
  OpenWith(kRows);
  RecordList<RegRuleRecord> records;
  ASSERT_EQ(1, store_->EnumUserRegRules(&records, 4, 4));
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(kov::MakeRuleKey(21, 4), records[0].RuleKey);
  // The key is hashed as stored, with its short root name. Its length counts the separators too: 4
  // + 1 + 8 + 1 + 3 = 17.
  EXPECT_EQ(UpperCrc("HKLM\\Software\\Kov"), records[0].KeyCrc);
  EXPECT_EQ(17u, records[0].KeyLen);
  EXPECT_EQ(1, records[0].IsKey);
  EXPECT_EQ(1, records[0].Flag);
  records.clear();
  // Like file rules, registry rules belong to the control list alone, so another list's mask gives
  // success and no records.
  EXPECT_EQ(1, store_->EnumUserRegRules(&records, 16, 4));
  EXPECT_TRUE(records.empty());
}

// The process and API enumerations run one part per requested list; the
// record's class and flag come from the list.
TEST_F(UserRuleMonitorTest, ProcessAndApiRulesByListMask) {
  OpenWith(kRows);
  // One result serves both enumerations; the checks below replace it with 0 where a mask asks for
  // a list that one of them does not have.
  struct Case {
    std::uint32_t mask;
    int result;
    std::vector<kov::RuleKey> proc_keys;
    std::vector<kov::RuleKey> api_keys;
  };
  // Process rule 33 belongs to a run program but carries the control list's MonID 4, so it shows
  // up under neither mask. API rules 43 and 44 drop out because the rule or its program is
  // inactive. The id 70000 does not fit the 16 bits a key has for it and comes back as 70000 -
  // 65536 = 4464.
  const Case cases[] = {
      {0, 0, {}, {}},
      {4, 1, {kov::MakeRuleKey(31, 4)}, {kov::MakeRuleKey(41, 4)}},
      {8, 1, {}, {kov::MakeRuleKey(42, 8), kov::MakeRuleKey(4464, 8)}},
      {16, 1, {kov::MakeRuleKey(32, 16)}, {}},
      {28, 1, {kov::MakeRuleKey(31, 4), kov::MakeRuleKey(32, 16)},
       {kov::MakeRuleKey(41, 4), kov::MakeRuleKey(42, 8), kov::MakeRuleKey(4464, 8)}},
  };
  for (const Case& c : cases) {
    RecordList<ProcRuleRecord> procs;
    RecordList<ApiRuleRecord> apis;
    // 0x1C is 4 + 8 + 16, so process records get flag 1 from either list. The 0x10 of the next
    // call has only the run list's bit, which no API rule uses, so those flags stay 0.
    const int proc_result = store_->EnumUserProcRules(&procs, c.mask, 0x1C);
    const int api_result = store_->EnumUserApiRules(&apis, c.mask, 0x10);
    // A mask without a process list part (8) or an API part (16) gives 0.
    EXPECT_EQ(c.mask == 8 ? 0 : c.result, proc_result) << "mask " << c.mask;
    EXPECT_EQ(c.mask == 16 ? 0 : c.result, api_result) << "mask " << c.mask;
    // Comparing whole vectors also fixes the order: for mask 28 the control rules come before the
    // protect rules, and the run rules come last.
    std::vector<kov::RuleKey> keys;
    for (const ProcRuleRecord& r : procs) {
      keys.push_back(r.RuleKey);
      EXPECT_EQ(1, r.Flag) << "mask " << c.mask;
    }
    EXPECT_EQ(c.proc_keys, keys) << "mask " << c.mask;
    keys.clear();
    for (const ApiRuleRecord& r : apis) {
      keys.push_back(r.RuleKey);
      EXPECT_EQ(0, r.Flag) << "flag mask 0x10 has neither bit 2 nor bit 3; mask " << c.mask;
    }
    EXPECT_EQ(c.api_keys, keys) << "mask " << c.mask;
  }

  RecordList<ProcRuleRecord> procs;
  // 20 is 4 + 16, so the first record is control rule 31 and the second is run rule 32.
  ASSERT_EQ(1, store_->EnumUserProcRules(&procs, 20, 0));
  ASSERT_EQ(2u, procs.size());
  EXPECT_EQ(UpperCrc("C:\\Apps\\Parent.exe"), procs[0].ParentLongCrc);
  EXPECT_EQ(9u, procs[0].ProcApiMark);
  EXPECT_EQ(0u, procs[1].ParentLongCrc) << "'*' gives zeros";
  EXPECT_EQ(0u, procs[1].ParentShortCrc);
  EXPECT_EQ(UpperCrc("C:\\Apps\\Run.exe"), procs[1].ProcessLongCrc);

  RecordList<ApiRuleRecord> apis;
  // Only the protect list is asked for, giving rules 42 and 70000. The flag mask holds that list's
  // bit 8, so the flag is 1 this time.
  ASSERT_EQ(1, store_->EnumUserApiRules(&apis, 8, 8));
  ASSERT_EQ(2u, apis.size());
  EXPECT_EQ(0u, apis[0].ProcessLongCrc) << "the '*' program";
  EXPECT_EQ(200u, apis[0].NtApiMark);
  EXPECT_EQ(2, apis[0].Action);
  EXPECT_EQ(1, apis[0].Flag);
}

TEST_F(UserRuleMonitorTest, RuleTextsCutToTheBuffers) {
  OpenWith(kRows);
  char name[8];
  char description[64];
  // Filled without a terminating zero, so the comparison below holds only if the call writes one
  // itself.
  std::memset(name, 'x', sizeof(name));
  ASSERT_EQ(1, store_->GetRuleText(0, kov::MakeRuleKey(11, 4), name, sizeof(name), description,
                                   sizeof(description)));
  // The stored name "file one" has 8 characters and the buffer 8 bytes. One byte goes to the
  // terminating zero, so the last letter is cut off, and the call still succeeds.
  EXPECT_STREQ("file on", name);
  EXPECT_STREQ("the file rule", description);
  // Both buffers may be null with size 0; the result then just tells that the rule was found.
  EXPECT_EQ(1, store_->GetRuleText(3, kov::MakeRuleKey(41, 4), nullptr, 0, nullptr, 0));
  // Only the low 16 bits of the key count: 70000 is stored, 4464 is asked.
  EXPECT_EQ(0, store_->GetRuleText(3, kov::MakeRuleKey(70000, 8), name, sizeof(name), nullptr, 0));
  // Kinds run from 0 to 3, so these values lie just outside the range at either end.
  for (int kind : {-1, 4, 5}) {
    // Set again in each round, so every kind shows by itself that a failed call leaves the buffer
    // as it was.
    std::strcpy(name, "keep");
    EXPECT_EQ(0, store_->GetRuleText(kind, kov::MakeRuleKey(11, 4), name, sizeof(name), nullptr, 0)) << kind;
    EXPECT_STREQ("keep", name) << kind;
  }
  EXPECT_EQ(0, store_->GetRuleText(1, 99, name, sizeof(name), nullptr, 0)) << "no such rule";
}

TEST_F(UserRuleMonitorTest, CountsAndProtectedPrograms) {
  OpenWith(kRows);
  // The count adds up four rule tables under the same conditions as the listings. Process rule 33
  // has MonID 4 but its program is in the run list, so it counts neither here nor among the run
  // rules. The protect count is 2 for rules 42 and 70000.
  EXPECT_EQ(4, store_->CountControlRules()) << "file 11, reg 21, proc 31, api 41";
  EXPECT_EQ(2, store_->CountProtectRules());
  EXPECT_EQ(1, store_->CountRunRules());
  EXPECT_EQ(1, store_->IsProtectedProcess(201));
  EXPECT_EQ(0, store_->IsProtectedProcess(202)) << "inactive";
  // Program 101 is active, but the lookup goes by the protect list alone.
  EXPECT_EQ(0, store_->IsProtectedProcess(101)) << "another list";

  RecordList<CrcPairRecord> crcs;
  ASSERT_EQ(1, store_->EnumProtectedProcessCrcs(&crcs));
  // Program 202 is inactive, which leaves 201. Its name is '*', which stands for any program and
  // has zeros in place of CRCs.
  ASSERT_EQ(1u, crcs.size());
  EXPECT_EQ(0u, crcs[0].LongCrc);
  EXPECT_EQ(0u, crcs[0].ShortCrc);
}

TEST_F(UserRuleMonitorTest, CountsWithoutActiveEntriesAreZero) {
  // The API rule is active and has the protect list's MonID, so only its inactive program keeps it
  // out of the count. The control and run lists are empty, and counting over no rows gives 0 as
  // well.
  OpenWith("insert into ProcessProtectList (ProcessID,ProcessName,UserActive) values (5,'a',0);"
           "insert into ApiControl (ProcessID,UserActive,MonID) values (5,1,8);");
  EXPECT_EQ(0, store_->CountProtectRules());
  EXPECT_EQ(0, store_->CountControlRules());
  EXPECT_EQ(0, store_->CountRunRules());
}

}  // namespace
