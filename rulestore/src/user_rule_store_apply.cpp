// UserRuleStore: applying process entries and their rule items. One
// transaction per entry; a failure abandons the whole entry.

#include <cstdint>
#include <string>

#include "ansi_text.h"
#include "db_connection.h"
#include "name_crc.h"
#include "user_rule_store.h"

namespace kov {
namespace {

// Writes edited process entries and their rule items into the rule tables. ApplyEntry opens the
// transaction, picks the SQL for the program's row by the entry's Op and calls back into the rule
// methods, which choose theirs by the Op of each item. Row IDs of new rules go straight into the
// caller's items, while written_ids_ keeps the old values until the outcome is known.
// deletes_only_ narrows the rule methods to deletions while a program is removed. The rule methods
// open no transaction themselves, so they must run inside ApplyEntry.
int AsInt(std::uint32_t value) { return static_cast<int>(value); }

// Stored CRCs of a file target or parent program, from the caller's ANSI text.
PathCrcSet TargetCrcs(const std::string& ansi) {
  PathCrcSet crcs;
  PathCrcs(ansi.c_str(), &crcs);
  return crcs;
}

// "KeyPathCRC": the upper-cased key path cut to 260 bytes.
int KeyPathCrc(const std::string& ansi) {
  // Keys that differ just in ASCII case hash alike: "Hklm\Run" and "HKLM\RUN" give one CRC.
  // Changing these steps would leave rows already stored with CRCs of the old form.
  std::string key = ansi.substr(0, kMaxHashedNameBytes);
  const std::size_t nul = key.find('\0');
  if (nul != std::string::npos) key.resize(nul);
  UpperAscii(&key);
  return AsInt(NameCrc(key));
}

}  // namespace

// Saves the old value before overwriting it. The saved pointer leads into the caller's list, so
// the item must not move until UndoIdsOnFailure has run. An item with ID 7 that gets row 42 is
// remembered as 7.
void UserRuleStoreImpl::WriteId(int* id, long long row_id) {
  written_ids_.emplace_back(id, *id);
  *id = static_cast<int>(row_id);
}

// Passes the result through unchanged: 1 keeps the new IDs, anything else puts the old ones back.
// The walk is backwards so that an ID written twice would end on its earliest value.
int UserRuleStoreImpl::UndoIdsOnFailure(int result) {
  if (result != 1) {
    // The rows are gone with the transaction; their IDs will be given to the
    // next inserted rules, so the caller's items must not keep them.
    for (auto it = written_ids_.rbegin(); it != written_ids_.rend(); ++it) *it->first = it->second;
  }
  // Cleared after success too, since the caller may free the items once the call returns.
  written_ids_.clear();
  return result;
}

// apply_rules runs between the start of the transaction and its commit, so the program's row and
// its rules are stored together or not at all. An update or deletion whose ProcessID matches no
// row still gives 1, as the number of changed rows is not looked at.
template <typename ApplyRules>
int UserRuleStoreImpl::ApplyEntry(ProcessEntry* entry, const ProcessList& list, ApplyRules&& apply_rules) {
  if (!entry) return 0;
  written_ids_.clear();
  DbConnection& db = db_.Db();
  switch (entry->Op) {
    case kOpInsert:
    case kOpInsertOrReplace: {
      std::uint32_t crc = 0, length = 0;
      NameCrcOf(entry->ProcessName.c_str(), &crc, &length);
      // The ID comes from the name, not from the database, so a name has the same ProcessID in
      // whichever list it stands; rule tables shared between lists need a MonID for that reason.
      // It is written with %d, so a CRC with the top bit set is stored negative: 4294967295
      // becomes -1.
      const int process_id = AsInt(crc);
      // UndoIdsOnFailure stands outside Guard so that it sees the final result, once the
      // transaction object is gone and a failure has become 0.
      return UndoIdsOnFailure(db_.Guard(0, [&] {
        RuleTransaction transaction(db);
        DbText sql;
        // %q doubles single quotes, so a name that contains one stays inside its SQL literal. The
        // AnsiToUtf8 results are temporaries that live until the end of this statement; their
        // c_str() must not be kept beyond it.
        db.Exec(sql.Format(
            "insert %s into %s (ProcessName,IsOstrel,Modify,UserActive,ProcessID) values('%q',%d,%d,%d,%d);",
            entry->Op == kOpInsertOrReplace ? "or Replace" : "", list.table,
            AnsiToUtf8(entry->ProcessName.c_str()).c_str(), entry->IsOstrel, entry->Modify, entry->UserActive,
            process_id));
        apply_rules(process_id);
        transaction.Commit();
        // Set after the commit, so a failed insert leaves the caller's ProcessID as it was.
        entry->ProcessID = process_id;
        return 1;
      }));
    }
    case kOpDelete:
      // The program's rules stay in the rule tables, except the items the
      // caller marked Op 2, which go in the same transaction as the row. A
      // failed deletion gives 0 like every other failure.
      return db_.Guard(0, [&] {
        RuleTransaction transaction(db);
        DbText sql;
        // apply_rules receives nothing but the ProcessID, so the rule methods learn of the
        // deletion through this member. Reset clears it even when an exception leaves the lambda;
        // left set, it would silently skip the inserts and updates of the next entry.
        deletes_only_ = true;
        struct Reset {
          bool* flag;
          ~Reset() { *flag = false; }
        } reset{&deletes_only_};
        apply_rules(entry->ProcessID);
        db.Exec(sql.Format("Delete from %s where ProcessID = %d;", list.table, entry->ProcessID));
        transaction.Commit();
        return 1;
      });
    case kOpUpdate:
      // The stored name and IsOstrel are not touched. Items can be inserted under an existing
      // program, so their IDs need the same undo as with a new one.
      return UndoIdsOnFailure(db_.Guard(0, [&] {
        RuleTransaction transaction(db);
        DbText sql;
        db.Exec(sql.Format("update %s set Modify = %d,UserActive = %d where ProcessID = %d;", list.table,
                           entry->Modify, entry->UserActive, entry->ProcessID));
        apply_rules(entry->ProcessID);
        transaction.Commit();
        return 1;
      }));
    // An entry with another Op, such as kOpUnchanged, counts as done and its items are not looked
    // at, so changing a rule also takes kOpUpdate on its entry.
    default:
      return 1;
  }
}

// process_id is used for inserted rows; updates and deletions find their row by the item's ID and
// leave the rule with its program.
void UserRuleStoreImpl::ApplyFileRules(RecordList<FileRuleItem>& items, int process_id) {
  DbConnection& db = db_.Db();
  for (FileRuleItem& item : items) {
    if (deletes_only_ && item.Op != kOpDelete) continue;
    DbText sql;
    switch (item.Op) {
      case kOpDelete:
        db.Exec(sql.Format("delete from Filecontrol where ID = %d;", item.ID));
        break;
      case kOpUpdate: {
        // The CRCs are derived from the target text, so they are written in the same statement and
        // cannot fall behind when the target is edited.
        const PathCrcSet target = TargetCrcs(item.TargetFileName);
        db.Exec(sql.Format(
            "UPDATE  Filecontrol Set FileApiMark = %d,IsDirectory = %d,SubDirectory =  %d,UserAction = "
            "%d,UserActive = %d,TargetFileName = '%q',RuleName = '%q',Description = '%q',FileSCRC = "
            "%d,FileLCRC = "
            "%d where ID = %d;",
            item.FileApiMark, item.IsDirectory, item.SubDirectory, item.UserAction, item.UserActive,
            AnsiToUtf8(item.TargetFileName.c_str()).c_str(), AnsiToUtf8(item.RuleName.c_str()).c_str(),
            AnsiToUtf8(item.Description.c_str()).c_str(), AsInt(target.ShortCrc), AsInt(target.LongCrc),
            item.ID));
        break;
      }
      case kOpInsert:
      case kOpInsertOrReplace: {
        const PathCrcSet target = TargetCrcs(item.TargetFileName);
        db.Exec(sql.Format(
            "insert into Filecontrol "
            "(FileApiMark,IsDirectory,SubDirectory,UserAction,UserActive,TargetFileName,RuleName,Description,"
            "ProcessID,FileSCRC,FileLCRC) values(%d,%d,%d,%d,%d,'%q','%q','%q',%d,%d,%d);",
            item.FileApiMark, item.IsDirectory, item.SubDirectory, item.UserAction, item.UserActive,
            AnsiToUtf8(item.TargetFileName.c_str()).c_str(), AnsiToUtf8(item.RuleName.c_str()).c_str(),
            AnsiToUtf8(item.Description.c_str()).c_str(), process_id, AsInt(target.ShortCrc),
            AsInt(target.LongCrc)));
        // LastRowId must be read before another insert on this connection. An item with
        // kOpInsertOrReplace keeps the ID it came with.
        if (item.Op == kOpInsert) WriteId(&item.ID, db.LastRowId());
        break;
      }
      default:
        break;
    }
  }
}

// Works like ApplyFileRules, but a registry key has one CRC, from KeyPathCrc, instead of a short
// and a long one.
void UserRuleStoreImpl::ApplyRegRules(RecordList<RegRuleItem>& items, int process_id) {
  DbConnection& db = db_.Db();
  for (RegRuleItem& item : items) {
    if (deletes_only_ && item.Op != kOpDelete) continue;
    DbText sql;
    switch (item.Op) {
      case kOpDelete:
        db.Exec(sql.Format("delete from Regcontrol where ID = %d;", item.ID));
        break;
      case kOpUpdate:
        db.Exec(sql.Format(
            "UPDATE  Regcontrol Set RegApiMark = %d,IsKey = %d,SubKey = %d,UserAction = %d,UserActive = "
            "%d,TargetKeyName = '%q',RuleName = '%q',Description = '%q',KeyPathCRC = %d where ID = %d;",
            item.RegApiMark, item.IsKey, item.SubKey, item.UserAction, item.UserActive,
            AnsiToUtf8(item.TargetKeyName.c_str()).c_str(), AnsiToUtf8(item.RuleName.c_str()).c_str(),
            AnsiToUtf8(item.Description.c_str()).c_str(), KeyPathCrc(item.TargetKeyName), item.ID));
        break;
      case kOpInsert:
      case kOpInsertOrReplace:
        db.Exec(sql.Format(
            "insert into Regcontrol "
            "(RegApiMark,IsKey,SubKey,UserAction,UserActive,TargetKeyName,RuleName,Description,ProcessID,"
            "KeyPathCRC) values(%d,%d,%d,%d,%d,'%q','%q','%q',%d,%d);",
            item.RegApiMark, item.IsKey, item.SubKey, item.UserAction, item.UserActive,
            AnsiToUtf8(item.TargetKeyName.c_str()).c_str(), AnsiToUtf8(item.RuleName.c_str()).c_str(),
            AnsiToUtf8(item.Description.c_str()).c_str(), process_id, KeyPathCrc(item.TargetKeyName)));
        if (item.Op == kOpInsert) WriteId(&item.ID, db.LastRowId());
        break;
      default:
        break;
    }
  }
}

// The control and run lists share this table and mon_id tells their rows apart; it is set on
// insert and an update leaves it alone. MD5 is stored as given, without the conversion to UTF-8.
// SQLite ignores case in table names, so this is the ProcControl of the other queries.
void UserRuleStoreImpl::ApplyProcRules(RecordList<ProcRuleItem>& items, int process_id, int mon_id) {
  DbConnection& db = db_.Db();
  for (ProcRuleItem& item : items) {
    if (deletes_only_ && item.Op != kOpDelete) continue;
    DbText sql;
    switch (item.Op) {
      case kOpDelete:
        db.Exec(sql.Format("delete from Proccontrol where ID = %d;", item.ID));
        break;
      case kOpUpdate: {
        const PathCrcSet parent = TargetCrcs(item.ParentProcName);
        db.Exec(sql.Format(
            "UPDATE  Proccontrol Set ProcApiMark = %d,UserAction = %d,UserActive = %d,ParentProcName = "
            "'%q',RuleName = '%q',Description = '%q',MD5='%q',ParentSCRC = %d ,ParentLCRC = %d where ID = "
            "%d;",
            item.ProcApiMark, item.UserAction, item.UserActive,
            AnsiToUtf8(item.ParentProcName.c_str()).c_str(), AnsiToUtf8(item.RuleName.c_str()).c_str(),
            AnsiToUtf8(item.Description.c_str()).c_str(), item.MD5.c_str(), AsInt(parent.ShortCrc),
            AsInt(parent.LongCrc), item.ID));
        break;
      }
      case kOpInsert:
      case kOpInsertOrReplace: {
        const PathCrcSet parent = TargetCrcs(item.ParentProcName);
        db.Exec(sql.Format(
            "insert into Proccontrol "
            "(ProcApiMark,UserAction,UserActive,ParentProcName,RuleName,Description,MD5,ProcessID,ParentSCRC,"
            "ParentLCRC,MonID ) values(%d,%d,%d,'%q','%q','%q','%q',%d,%d,%d,%d);",
            item.ProcApiMark, item.UserAction, item.UserActive,
            AnsiToUtf8(item.ParentProcName.c_str()).c_str(), AnsiToUtf8(item.RuleName.c_str()).c_str(),
            AnsiToUtf8(item.Description.c_str()).c_str(), item.MD5.c_str(), process_id,
            AsInt(parent.ShortCrc), AsInt(parent.LongCrc), mon_id));
        if (item.Op == kOpInsert) WriteId(&item.ID, db.LastRowId());
        break;
      }
      default:
        break;
    }
  }
}

// These rules name no file, key or parent, so there is no CRC to compute. The mon_id stored must
// be the one the monitor asks for: 4 for the control list, 8 for the protect list.
void UserRuleStoreImpl::ApplyApiRules(RecordList<ApiRuleItem>& items, int process_id, int mon_id) {
  DbConnection& db = db_.Db();
  for (ApiRuleItem& item : items) {
    if (deletes_only_ && item.Op != kOpDelete) continue;
    DbText sql;
    switch (item.Op) {
      case kOpDelete:
        db.Exec(sql.Format("delete from Apicontrol where ID = %d;", item.ID));
        break;
      case kOpUpdate:
        db.Exec(sql.Format(
            "UPDATE  Apicontrol Set NtApiMark = %d,UserAction = %d,UserActive = %d,RuleName = "
            "'%q',Description = "
            "'%q' where ID = %d;",
            item.NtApiMark, item.UserAction, item.UserActive, AnsiToUtf8(item.RuleName.c_str()).c_str(),
            AnsiToUtf8(item.Description.c_str()).c_str(), item.ID));
        break;
      case kOpInsert:
      case kOpInsertOrReplace:
        db.Exec(
            sql.Format("insert %s into Apicontrol "
                       "(NtApiMark,UserAction,UserActive,RuleName,Description,ProcessID,MonID) "
                       "values(%d,%d,%d,'%q','%q',%d, %d);",
                       item.Op == kOpInsertOrReplace ? "or Replace" : "", item.NtApiMark, item.UserAction,
                       item.UserActive, AnsiToUtf8(item.RuleName.c_str()).c_str(),
                       AnsiToUtf8(item.Description.c_str()).c_str(), process_id, mon_id));
        if (item.Op == kOpInsert) WriteId(&item.ID, db.LastRowId());
        break;
      default:
        break;
    }
  }
}

// The four kinds of rule share one transaction, so a failing process rule also takes back the
// file, registry and API changes made before it.
int UserRuleStoreImpl::ApplyControlEntry(ProcessControlEntry* entry) {
  return ApplyEntry(entry, kControlProcessList, [&](int process_id) {
    ApplyFileRules(entry->FileRules, process_id);
    ApplyRegRules(entry->RegRules, process_id);
    ApplyApiRules(entry->ApiRules, process_id, kControlProcessList.mon_id);
    ApplyProcRules(entry->ProcRules, process_id, kControlProcessList.mon_id);
  });
}

int UserRuleStoreImpl::ApplyProtectEntry(ProcessProtectEntry* entry) {
  return ApplyEntry(entry, kProtectProcessList, [&](int process_id) {
    ApplyApiRules(entry->ApiRules, process_id, kProtectProcessList.mon_id);
  });
}

int UserRuleStoreImpl::ApplyRunEntry(ProcessRunEntry* entry) {
  return ApplyEntry(entry, kRunProcessList, [&](int process_id) {
    ApplyProcRules(entry->ProcRules, process_id, kRunProcessList.mon_id);
  });
}

// Each entry has its own transaction and a failure does not stop the loop: if the second of three
// entries fails, the first and third are stored and the result is 0. An empty list gives 1.
int UserRuleStoreImpl::ApplyControlEntries(RecordList<ProcessControlEntry>* entries) {
  if (!entries) return 0;
  int result = 1;
  for (ProcessControlEntry& entry : *entries) {
    if (ApplyControlEntry(&entry) != 1) result = 0;
  }
  return result;
}

int UserRuleStoreImpl::ApplyProtectEntries(RecordList<ProcessProtectEntry>* entries) {
  if (!entries) return 0;
  int result = 1;
  for (ProcessProtectEntry& entry : *entries) {
    if (ApplyProtectEntry(&entry) != 1) result = 0;
  }
  return result;
}

int UserRuleStoreImpl::ApplyRunEntries(RecordList<ProcessRunEntry>* entries) {
  if (!entries) return 0;
  int result = 1;
  for (ProcessRunEntry& entry : *entries) {
    if (ApplyRunEntry(&entry) != 1) result = 0;
  }
  return result;
}

}  // namespace kov
