// UserRuleStore: listing the programs of a process list with all their rules,
// texts converted to ANSI, every entry and item with Op 0.

#include <string>

#include "ansi_text.h"
#include "db_connection.h"
#include "user_rule_store.h"

namespace kov {

// Lists the programs of one process list and hands the sink an entry for each, with its rules
// attached. EnumEntries walks the list's table in ProcessID order, fills in the program's own
// fields and then calls load_rules, which runs the Load methods for the kinds of rule that list
// holds. Inactive programs and rules are included, since UserActive is read but not filtered on. A
// null sink gives 0; a failure also gives 0, though entries handed over before it stay with the
// sink.
template <typename Entry, typename LoadRules>
int UserRuleStoreImpl::EnumEntries(RecordSink* sink, const ProcessList& list, LoadRules&& load_rules) {
  if (!sink) return 0;
  return db_.Guard(0, [&] {
    DbText sql;
    DbQuery query = db_.Db().Query(sql.Format(
        "select ProcessName,ProcessID,IsOstrel,Modify,UserActive from %s order by ProcessID;", list.table));
    for (; !query.Eof(); query.NextRow()) {
      // A new Entry for each row, so its rule lists start empty and nothing carries over from the
      // program before.
      Entry entry;
      entry.Op = kOpUnchanged;
      entry.ProcessName = Utf8ToAnsi(query.TextField(0));
      entry.ProcessID = query.IntField(1);
      entry.IsOstrel = query.IntField(2);
      entry.Modify = query.IntField(3);
      entry.UserActive = query.IntField(4);
      // Must come after ProcessID is set, because the Load methods query by it. Their queries run
      // while the outer one is still open on the same connection.
      load_rules(&entry);
      // The entry dies at the end of this pass, so a sink has to copy whatever it wants to keep.
      sink->Add(&entry);
    }
    return 1;
  });
}

// Field numbers follow the column order of the select, so a column added in the middle shifts
// those after it. The CRC columns are not read, as ApplyFileRules works them out again from the
// text.
void UserRuleStoreImpl::LoadFileRules(int process_id, RecordList<FileRuleItem>* items) {
  DbText sql;
  DbQuery query = db_.Db().Query(
      sql.Format("select ID,FileApiMark,IsDirectory,SubDirectory,UserAction,UserActive,TargetFileName,RuleName,"
                 "Description from Filecontrol where ProcessID = %d order by ID;",
                 process_id));
  for (; !query.Eof(); query.NextRow()) {
    FileRuleItem item;
    item.ID = query.IntField(0);
    item.FileApiMark = query.IntField(1);
    item.IsDirectory = query.IntField(2);
    item.SubDirectory = query.IntField(3);
    item.UserAction = query.IntField(4);
    item.UserActive = query.IntField(5);
    item.TargetFileName = Utf8ToAnsi(query.TextField(6));
    item.RuleName = Utf8ToAnsi(query.TextField(7));
    item.Description = Utf8ToAnsi(query.TextField(8));
    items->push_back(std::move(item));
  }
}

// ProcessID is enough to find the rows: registry rules, like file rules, are applied and loaded
// for the control list alone, so there is no MonID to compare.
void UserRuleStoreImpl::LoadRegRules(int process_id, RecordList<RegRuleItem>* items) {
  DbText sql;
  DbQuery query = db_.Db().Query(
      sql.Format("select ID,RegApiMark,IsKey,SubKey,UserAction,UserActive,TargetKeyName,RuleName,Description from "
                 "Regcontrol where ProcessID = %d order by ID;",
                 process_id));
  for (; !query.Eof(); query.NextRow()) {
    RegRuleItem item;
    item.ID = query.IntField(0);
    item.RegApiMark = query.IntField(1);
    item.IsKey = query.IntField(2);
    item.SubKey = query.IntField(3);
    item.UserAction = query.IntField(4);
    item.UserActive = query.IntField(5);
    item.TargetKeyName = Utf8ToAnsi(query.TextField(6));
    item.RuleName = Utf8ToAnsi(query.TextField(7));
    item.Description = Utf8ToAnsi(query.TextField(8));
    items->push_back(std::move(item));
  }
}

// A program in both the control and the run list has the same ProcessID in each, as it is derived
// from the name. Without the MonID condition each list would also show the other's process rules.
void UserRuleStoreImpl::LoadProcRules(int process_id, int mon_id, RecordList<ProcRuleItem>* items) {
  DbText sql;
  DbQuery query = db_.Db().Query(
      sql.Format("select ID,ProcApiMark,UserAction,UserActive,ParentProcName,RuleName,Description,MD5 from "
                 "ProcControl where ProcessID = %d and MonID = %d order by ID;",
                 process_id, mon_id));
  for (; !query.Eof(); query.NextRow()) {
    ProcRuleItem item;
    item.ID = query.IntField(0);
    item.ProcApiMark = query.IntField(1);
    item.UserAction = query.IntField(2);
    item.UserActive = query.IntField(3);
    item.ParentProcName = Utf8ToAnsi(query.TextField(4));
    item.RuleName = Utf8ToAnsi(query.TextField(5));
    item.Description = Utf8ToAnsi(query.TextField(6));
    // Taken without Utf8ToAnsi, to match ApplyProcRules, which stores it unconverted.
    item.MD5 = query.TextField(7);
    items->push_back(std::move(item));
  }
}

// MonID does the same work here between the control and protect lists, which both keep API rules.
void UserRuleStoreImpl::LoadApiRules(int process_id, int mon_id, RecordList<ApiRuleItem>* items) {
  DbText sql;
  DbQuery query = db_.Db().Query(
      sql.Format("select ID,NtApiMark,UserAction,UserActive,RuleName,Description from ApiControl where ProcessID = "
                 "%d and MonID = %d order by ID;",
                 process_id, mon_id));
  for (; !query.Eof(); query.NextRow()) {
    ApiRuleItem item;
    item.ID = query.IntField(0);
    item.NtApiMark = query.IntField(1);
    item.UserAction = query.IntField(2);
    item.UserActive = query.IntField(3);
    item.RuleName = Utf8ToAnsi(query.TextField(4));
    item.Description = Utf8ToAnsi(query.TextField(5));
    items->push_back(std::move(item));
  }
}

int UserRuleStoreImpl::EnumControlEntries(RecordSink* sink) {
  return EnumEntries<ProcessControlEntry>(sink, kControlProcessList, [&](ProcessControlEntry* entry) {
    LoadFileRules(entry->ProcessID, &entry->FileRules);
    LoadRegRules(entry->ProcessID, &entry->RegRules);
    LoadProcRules(entry->ProcessID, kControlProcessList.mon_id, &entry->ProcRules);
    LoadApiRules(entry->ProcessID, kControlProcessList.mon_id, &entry->ApiRules);
  });
}

int UserRuleStoreImpl::EnumProtectEntries(RecordSink* sink) {
  return EnumEntries<ProcessProtectEntry>(sink, kProtectProcessList, [&](ProcessProtectEntry* entry) {
    LoadApiRules(entry->ProcessID, kProtectProcessList.mon_id, &entry->ApiRules);
  });
}

int UserRuleStoreImpl::EnumRunEntries(RecordSink* sink) {
  return EnumEntries<ProcessRunEntry>(sink, kRunProcessList, [&](ProcessRunEntry* entry) {
    LoadProcRules(entry->ProcessID, kRunProcessList.mon_id, &entry->ProcRules);
  });
}

}  // namespace kov
