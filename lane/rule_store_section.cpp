// KovPolicy.dll as the setup module, the settings panel and the
// trusted-software library load it: CreateKovPolicyInterface by name, both
// stores over the shipped databases, their records read through a sink.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "kov/library_export.h"
#include "kov/monitor_rule_store_api.h"
#include "kov/policy_common.h"
#include "kov/program_folder.h"
#include "kov/user_rule_store_api.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"

namespace lane {
namespace {

// Keeps the rule keys and flags of any monitor record (they all begin with
// RuleKey; Action and Flag sit at a per-record offset).
template <typename Record>
class RuleRecords final : public kov::RecordSink {
 public:
  // Copies the whole record, so the results can be read after the enumeration has returned. The
  // cast is unchecked: `Record` must be the type that the enumeration called with this sink hands
  // out.
  void Add(const void* record) override { records.push_back(*static_cast<const Record*>(record)); }
  std::vector<Record> records;
};

class WhiteList final : public kov::RecordSink {
 public:
  // Here a record is a zero-terminated path and not a struct, so RuleRecords can't be used for
  // this list.
  void Add(const void* record) override { paths.emplace_back(static_cast<const char*>(record)); }
  std::vector<std::string> paths;
};

class LaneRuleStoreTest : public ::testing::Test {
 protected:
  // Copies the shipped databases into the test's own folders under the names without the trailing
  // 1, so that what the tests write stays out of the shipped files. The monitor database goes to
  // the install folder and the user one to the data folder. A failed ASSERT here keeps the test
  // body from running.
  void SetUp() override {
    const std::string bin = kov::ProgramFolder();
    ASSERT_TRUE(::CopyFileA((bin + "\\VnMon.db1").c_str(), folders_.InstallFile("VnMon.db").c_str(), FALSE));
    ASSERT_TRUE(::CopyFileA((bin + "\\VnUser.db1").c_str(), folders_.DataFile("VnUser.db").c_str(), FALSE));
    library_.Reset(::LoadLibraryA("KovPolicy.dll"));
    ASSERT_TRUE(library_);
    create_ = kov::GetExport<kov::CreateKovPolicyInterfaceProc>(library_.Get(), "CreateKovPolicyInterface");
    ASSERT_TRUE(create_);
  }

  // Declared before `library_` so that the library is unloaded before the folders object is
  // destroyed.
  kov_test::ProductFolders folders_;
  kov::ScopedLibrary library_;
  kov::CreateKovPolicyInterfaceProc create_ = nullptr;
};

// Every record of one rule kind at every level: the base rules (class 1) come
// with the flag asked for, and their keys are known to GetRuleNameId.
template <typename Record, typename Enum>
void CheckRuleKind(kov::MonitorRuleStore* store, const char* kind_name, int kind, Enum enumerate) {
  // A set, because the same key may turn up at several levels, and the lookup below needs each key
  // only once.
  std::set<kov::RuleKey> keys;
  for (int level = 0; level <= kov::kUserDefinedLevel; ++level) {
    RuleRecords<Record> base;
    RuleRecords<Record> levelled;
    (store->*enumerate)(&base, kov::kBaseRules, 1, level);
    (store->*enumerate)(&levelled, kov::kLevelledRules, 0, level);
    // Only the base rules must exist at every level; an empty levelled list is accepted.
    EXPECT_FALSE(base.records.empty()) << kind_name << " level " << level << ": shipped base rules";
    for (const Record& r : base.records) {
      EXPECT_EQ(1u, kov::RuleKeyClass(r.RuleKey)) << kind_name << " level " << level;
      EXPECT_EQ(1, r.Flag) << kind_name << " level " << level << ": flag mask bit 0";
    }
    // The levelled rules were asked for with flag 0, so here the flag must be clear and the key
    // class must be 2.
    for (const Record& r : levelled.records) {
      EXPECT_EQ(2u, kov::RuleKeyClass(r.RuleKey)) << kind_name << " level " << level;
      EXPECT_EQ(0, r.Flag) << kind_name << " level " << level;
    }
    for (const auto* list : {&base.records, &levelled.records})
      for (const Record& r : *list) keys.insert(r.RuleKey);
  }
  // Asking for every key takes minutes under emulation: an even sample of
  // at most 40 keys per kind, first and last included.
  const std::vector<kov::RuleKey> all(keys.begin(), keys.end());
  std::set<kov::RuleKey> sample;
  // The step is the key count divided by 39, rounded up, so the loop picks at most 39 keys and the
  // last key makes 40. With 78 keys the step is 2: indexes 0 to 76 give 39 keys, and index 77 is
  // added after the loop. With no keys the step is 0, but the loop body never runs.
  for (size_t i = 0; i < all.size(); i += (all.size() + 38) / 39) sample.insert(all[i]);
  if (!all.empty()) sample.insert(all.back());
  for (kov::RuleKey key : sample) {
    int name_id = -1, description = -1;
    EXPECT_EQ(1, store->GetRuleNameId(kind, key, &name_id, &description))
        << kind_name << " rule key 0x" << std::hex << key;
  }
}

TEST_F(LaneRuleStoreTest, MonitorStoreHandsOutTheShippedRules) {
  auto* store = static_cast<kov::MonitorRuleStore*>(create_(kov::kMonitorRuleStoreType));
  ASSERT_NE(nullptr, store);
  ASSERT_EQ(1, store->OpenDatabase());
  const int version = store->GetVersion();
  EXPECT_GT(version, 0);
  // The number after the name is the rule kind that GetRuleNameId is asked with, so it must match
  // the enumeration on the same line.
  CheckRuleKind<kov::FileRuleRecord>(store, "file", 0, &kov::MonitorRuleStore::EnumFileRules);
  CheckRuleKind<kov::RegRuleRecord>(store, "registry", 1, &kov::MonitorRuleStore::EnumRegRules);
  CheckRuleKind<kov::ProcRuleRecord>(store, "process", 2, &kov::MonitorRuleStore::EnumProcRules);
  CheckRuleKind<kov::ApiRuleRecord>(store, "API", 3, &kov::MonitorRuleStore::EnumApiRules);

  kov::StringList no_statements;
  // With an empty statement list the call still has to store the new version, which GetVersion
  // then reads back.
  EXPECT_EQ(1, store->SetVersion(version + 1, 0, &no_statements));
  EXPECT_EQ(version + 1, store->GetVersion());
  store->CloseDatabase();
  store->Release();
}

TEST_F(LaneRuleStoreTest, UserStoreMailPortsAndWhiteList) {
  auto* store = static_cast<kov::UserRuleStore*>(create_(kov::kUserRuleStoreType));
  ASSERT_NE(nullptr, store);
  ASSERT_EQ(1, store->OpenDatabase());
  EXPECT_GE(store->GetVersion(), 0);

  RuleRecords<kov::MailPortRecord> shipped;
  // The shipped ports are counted first, and later counts are compared with this one, so the test
  // doesn't depend on how many ports ship.
  EXPECT_EQ(1, store->EnumMailPorts(&shipped));
  const kov::MailPortRecord added = {1, 6543, kov::kMailProtocolPop3};
  EXPECT_EQ(1, store->InsertMailPort(&added));
  // The port number identifies the entry to change. Active goes from 1 to 0 and the protocol from
  // POP3 to SMTP, so the checks below can tell an updated entry from the inserted one.
  const kov::MailPortRecord changed = {0, 6543, kov::kMailProtocolSmtp};
  EXPECT_EQ(1, store->UpdateMailPort(&changed));
  RuleRecords<kov::MailPortRecord> with_port;
  EXPECT_EQ(1, store->EnumMailPorts(&with_port));
  // One more than shipped, and a single entry for 6543 below, show that the update changed the
  // entry in place and did not add a second one.
  ASSERT_EQ(shipped.records.size() + 1, with_port.records.size());
  int found = 0;
  for (const auto& p : with_port.records) {
    if (p.Port != 6543) continue;
    ++found;
    EXPECT_EQ(0, p.Active);
    EXPECT_EQ(kov::kMailProtocolSmtp, p.Protocol);
  }
  EXPECT_EQ(1, found);
  EXPECT_EQ(1, store->DelMailPort(6543));
  RuleRecords<kov::MailPortRecord> after;
  EXPECT_EQ(1, store->EnumMailPorts(&after));
  EXPECT_EQ(shipped.records.size(), after.records.size());

  const std::string module = folders_.InstallFile("Lane Module.dll");
  // The module is a real file on disk before its path is given to the store.
  ASSERT_TRUE(kov_test::WriteFileText(module, "MZ"));
  EXPECT_EQ(0, store->IsWhiteListModule(0, module.c_str()));
  EXPECT_EQ(1, store->AddWhiteListModule(0, module.c_str()));
  EXPECT_EQ(1, store->IsWhiteListModule(0, module.c_str()));
  WhiteList listed;
  EXPECT_EQ(1, store->EnumWhiteListModules(0, &listed));
  int listed_once = 0;
  // The comparison ignores case, so the store may list the path in a different case from the one
  // it was given.
  for (const std::string& path : listed.paths)
    if (!_stricmp(path.c_str(), module.c_str())) ++listed_once;
  EXPECT_EQ(1, listed_once) << "the module path is listed";
  RuleRecords<kov::CrcPairRecord> crcs;
  EXPECT_EQ(1, store->EnumWhiteListCrcs(&crcs));
  // The white list holds as many CRC records as paths, counted while the added module is still in
  // it.
  EXPECT_EQ(listed.paths.size(), crcs.records.size());
  EXPECT_EQ(1, store->DelWhiteListModule(0, module.c_str()));
  EXPECT_EQ(0, store->IsWhiteListModule(0, module.c_str()));
  // The database is closed before the reference is given up, as the store can't be used after
  // Release.
  store->CloseDatabase();
  store->Release();
}

}  // namespace
}  // namespace lane
