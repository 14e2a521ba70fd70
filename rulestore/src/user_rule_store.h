// The UserRuleStore over "VnUser.db". The operations are spread over the
// user_rule_store_*.cpp files by what they serve: applying entries, listing
// entries, the active rules handed to the behaviour monitor, mail ports, the
// white list and MD5 marks. Every operation runs under RuleDatabase::Guard, so
// a failed statement reopens the database and gives the failure value.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "kov/user_rule_store_api.h"
#include "rule_database.h"

namespace kov {

// A new, closed store; null when there is no memory.
UserRuleStore* NewUserRuleStore();

// One process list: its table, and the "MonID" (also the rule class) of the
// rules it owns in "ProcControl" and "ApiControl".
struct ProcessList {
  const char* table;
  int mon_id;
};
constexpr ProcessList kControlProcessList = {"ProcessControlList", static_cast<int>(kControlList)};
constexpr ProcessList kProtectProcessList = {"ProcessProtectList", static_cast<int>(kProtectList)};
constexpr ProcessList kRunProcessList = {"ProcessRunList", static_cast<int>(kRunList)};

class UserRuleStoreImpl final : public UserRuleStore {
 public:
  int OpenDatabase() override { return db_.Open(); }
  void CloseDatabase() override { db_.Close(); }
  void Release() override { delete this; }
  int GetVersion() override { return db_.GetVersion(); }
  int SetVersion(int version, int, const StringList* statements) override {
    return db_.SetVersion(version, statements);
  }

  int ApplyControlEntry(ProcessControlEntry* entry) override;
  int ApplyProtectEntry(ProcessProtectEntry* entry) override;
  int ApplyRunEntry(ProcessRunEntry* entry) override;
  int EnumControlEntries(RecordSink* sink) override;
  int EnumProtectEntries(RecordSink* sink) override;
  int EnumRunEntries(RecordSink* sink) override;
  int IsProtectedProcess(int process_id) override;
  int EnumUserFileRules(RecordSink* sink, std::uint32_t list_mask, std::uint32_t flag_mask) override;
  int EnumUserRegRules(RecordSink* sink, std::uint32_t list_mask, std::uint32_t flag_mask) override;
  int EnumUserProcRules(RecordSink* sink, std::uint32_t list_mask, std::uint32_t flag_mask) override;
  int EnumUserApiRules(RecordSink* sink, std::uint32_t list_mask, std::uint32_t flag_mask) override;
  int GetRuleText(int kind, RuleKey key, char* name, int name_size, char* description,
                  int description_size) override;
  int EnumMailPorts(RecordSink* sink) override;
  int UpdateMailPort(const MailPortRecord* record) override;
  int InsertMailPort(const MailPortRecord* record) override;
  int DelMailPort(std::uint16_t port) override;
  int CheckProcRuleMD5(const char* md5, int rule_id) override;
  int SetProcRuleMD5(const char* md5, int rule_id) override;
  int ApplyControlEntries(RecordList<ProcessControlEntry>* entries) override;
  int ApplyProtectEntries(RecordList<ProcessProtectEntry>* entries) override;
  int ApplyRunEntries(RecordList<ProcessRunEntry>* entries) override;
  int CountControlRules() override;
  int CountProtectRules() override;
  int CountRunRules() override;
  int EnumWhiteListModules(int reserved, RecordSink* sink) override;
  int AddWhiteListModule(int reserved, const char* module_path) override;
  int DelWhiteListModule(int reserved, const char* module_path) override;
  int IsWhiteListModule(int reserved, const char* module_path) override;
  int AddWhiteListModules(int reserved, const StringList* module_paths) override;
  int ClearWhiteList(int reserved) override;
  int EnumWhiteListCrcs(RecordSink* sink) override;
  int EnumProtectedProcessCrcs(RecordSink* sink) override;

 private:
  ~UserRuleStoreImpl() = default;

  // Applies the entry's row of `list` (Op 1 to 4); `apply_rules(process_id)`
  // applies its rule lists inside the entry's transaction.
  template <typename ApplyRules>
  int ApplyEntry(ProcessEntry* entry, const ProcessList& list, ApplyRules&& apply_rules);
  // Writes a new row id into an item and remembers the old value, so that a
  // failed apply gives the caller's items back their IDs.
  void WriteId(int* id, long long row_id);
  // Restores the remembered IDs when `result` is a failure; returns `result`.
  int UndoIdsOnFailure(int result);
  // One statement per item of a rule list, in list order; while
  // `deletes_only_` (an entry's Op 2) only the items marked Op 2.
  bool deletes_only_ = false;
  // One statement per item of a rule list, in list order.
  void ApplyFileRules(RecordList<FileRuleItem>& items, int process_id);
  void ApplyRegRules(RecordList<RegRuleItem>& items, int process_id);
  void ApplyProcRules(RecordList<ProcRuleItem>& items, int process_id, int mon_id);
  void ApplyApiRules(RecordList<ApiRuleItem>& items, int process_id, int mon_id);

  // Lists every entry of `list`; `load_rules(entry)` fills its rule lists.
  template <typename Entry, typename LoadRules>
  int EnumEntries(RecordSink* sink, const ProcessList& list, LoadRules&& load_rules);
  void LoadFileRules(int process_id, RecordList<FileRuleItem>* items);
  void LoadRegRules(int process_id, RecordList<RegRuleItem>* items);
  void LoadProcRules(int process_id, int mon_id, RecordList<ProcRuleItem>* items);
  void LoadApiRules(int process_id, int mon_id, RecordList<ApiRuleItem>* items);

  // Sum of `count_sql` (a "select count(*)" with one "%d") over every active
  // program of `programs_sql`.
  int CountRules(const char* programs_sql, const char* const* count_sql, int count_sql_size);

  RuleDatabase db_{RuleDatabaseFile::kUser};
  std::vector<std::pair<int*, int>> written_ids_;  // of the entry being applied
};

}  // namespace kov
