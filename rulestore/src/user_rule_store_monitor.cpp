// UserRuleStore: the active rules of active programs, handed to the behaviour
// monitor as the compact records of the monitor rules, and the CRCs of the
// protected programs. One PathCrcMemo per call asks the system for the short
// form of each distinct name once.

#include <cstdint>
#include <string>

#include "db_connection.h"
#include "name_crc.h"
#include "rule_tables.h"
#include "user_rule_store.h"

namespace kov {
namespace {

// Turns the stored rules into records that carry CRCs in place of program, file and key names.
// ForEachProgramRule walks the active programs of a list, hashes each name and runs the rule query
// for it; the lambda of the calling method fills one record per rule and passes it to the sink.
// list_mask chooses the lists to read, while flag_mask affects nothing but the Flag of the
// records. The MonID numbers in the queries must stay those that the Apply methods store.
constexpr char kActiveControlPrograms[] =
    "select ProcessName,ProcessID from ProcessControlList where UserActive = 1 order by ProcessID;";
constexpr char kActiveProtectPrograms[] =
    "select ProcessName,ProcessID from ProcessProtectList where UserActive =1 order by ProcessID;";
constexpr char kActiveRunPrograms[] =
    "select ProcessName,ProcessID from ProcessRunList where UserActive = 1 order by ProcessID;";

// The list's bit of the flag mask (the list's class is its bit value).
std::uint8_t ListFlag(std::uint32_t flag_mask, std::uint32_t list) {
  // With a flag_mask of 20, list 4 or 16 gives 1 and list 8 gives 0.
  return (flag_mask & list) != 0 ? 1 : 0;
}

// For every active program of `programs_sql` whose name hashes, runs
// `rules_format` (one "%d": the ProcessID) and calls row(program, query) on
// each of its rows.
template <typename Row>
void ForEachProgramRule(DbConnection& db, PathCrcMemo& memo, const char* programs_sql, const char* rules_format,
                        Row&& row) {
  // This query stays open while the rule queries run one after another inside the loop.
  DbQuery programs = db.Query(programs_sql);
  for (; !programs.Eof(); programs.NextRow()) {
    PathCrcSet program;
    // A program whose name does not hash is left out together with its rules, since the records
    // identify a program by its CRCs alone.
    if (!memo.StoredPathCrcs(programs.TextField(0), &program)) continue;
    DbText sql;
    DbQuery rules = db.Query(sql.Format(rules_format, programs.IntField(1)));
    for (; !rules.Eof(); rules.NextRow()) row(program, rules);
  }
}

}  // namespace

int UserRuleStoreImpl::EnumUserFileRules(RecordSink* sink, std::uint32_t list_mask, std::uint32_t flag_mask) {
  if (!sink) return 0;
  // File rules belong to the control list alone, so a mask without it is a success with nothing to
  // hand over.
  if ((list_mask & kControlList) == 0) return 1;
  return db_.Guard(0, [&] {
    PathCrcMemo memo;
    ForEachProgramRule(db_.Db(), memo, kActiveControlPrograms,
                       "select TargetFileName,ID,FileApiMark,IsDirectory,SubDirectory,UserAction from Filecontrol "
                       "where ProcessID = %d and UserActive = 1 order by ID;",
                       [&](const PathCrcSet& program, const DbQuery& q) {
                         PathCrcSet target;
                         // The result is not checked: a program that does not hash is dropped, but
                         // a rule is still handed over when its target does not.
                         memo.StoredPathCrcs(q.TextField(0), &target);
                         // Starts zeroed, so a field not set below goes out as 0.
                         FileRuleRecord record = {};
                         record.RuleKey = MakeRuleKey(q.IntField(1), kControlList);
                         record.ProcessLongCrc = program.LongCrc;
                         record.ProcessShortCrc = program.ShortCrc;
                         record.IsDirectory = LowByte(q.IntField(3));
                         record.SubDirectory = LowByte(q.IntField(4));
                         record.TargetLongCrc = target.LongCrc;
                         record.TargetLongLen = target.LongLen;
                         record.TargetShortCrc = target.ShortCrc;
                         record.TargetShortLen = target.ShortLen;
                         record.FileApiMark = static_cast<std::uint32_t>(q.IntField(2));
                         record.Action = LowByte(q.IntField(5));
                         record.Flag = ListFlag(flag_mask, kControlList);
                         // The record is a local of this lambda, so the sink must copy what it
                         // wants to keep.
                         sink->Add(&record);
                       });
    return 1;
  });
}

// Like EnumUserFileRules, reads the control list alone and gives 1 when the mask leaves it out.
int UserRuleStoreImpl::EnumUserRegRules(RecordSink* sink, std::uint32_t list_mask, std::uint32_t flag_mask) {
  if (!sink) return 0;
  if ((list_mask & kControlList) == 0) return 1;
  return db_.Guard(0, [&] {
    PathCrcMemo memo;
    ForEachProgramRule(db_.Db(), memo, kActiveControlPrograms,
                       "select TargetKeyName,ID,RegApiMark,IsKey,SubKey,UserAction from RegControl where "
                       "ProcessID = %d and UserActive = 1 order by ID;",
                       [&](const PathCrcSet& program, const DbQuery& q) {
                         RegRuleRecord record = {};
                         // A registry key has no short form, so its text is hashed directly and
                         // the memo serves just the program names here.
                         StoredNameCrc(q.TextField(0), &record.KeyCrc, &record.KeyLen);
                         record.RuleKey = MakeRuleKey(q.IntField(1), kControlList);
                         record.ProcessLongCrc = program.LongCrc;
                         record.ProcessShortCrc = program.ShortCrc;
                         record.IsKey = LowByte(q.IntField(3));
                         record.SubKey = LowByte(q.IntField(4));
                         record.RegApiMark = static_cast<std::uint32_t>(q.IntField(2));
                         record.Action = LowByte(q.IntField(5));
                         record.Flag = ListFlag(flag_mask, kControlList);
                         sink->Add(&record);
                       });
    return 1;
  });
}

int UserRuleStoreImpl::EnumUserProcRules(RecordSink* sink, std::uint32_t list_mask, std::uint32_t flag_mask) {
  if (!sink) return 0;
  // Shared by the two parts below, so a program or parent that occurs in both lists is looked up
  // once per call.
  PathCrcMemo memo;
  // One part per list; the result is that of the last part that ran.
  auto part = [&](const char* programs_sql, const char* rules_format, std::uint32_t list) {
    // Each part has its own Guard, so a failure in the control part does not keep the run part
    // from running.
    return db_.Guard(0, [&] {
      ForEachProgramRule(db_.Db(), memo, programs_sql, rules_format,
                         [&](const PathCrcSet& program, const DbQuery& q) {
                           PathCrcSet parent;
                           memo.StoredPathCrcs(q.TextField(0), &parent);
                           ProcRuleRecord record = {};
                           record.RuleKey = MakeRuleKey(q.IntField(1), list);
                           record.ProcessLongCrc = program.LongCrc;
                           record.ProcessShortCrc = program.ShortCrc;
                           record.ParentLongCrc = parent.LongCrc;
                           record.ParentShortCrc = parent.ShortCrc;
                           record.ProcApiMark = static_cast<std::uint32_t>(q.IntField(2));
                           record.Action = LowByte(q.IntField(3));
                           record.Flag = ListFlag(flag_mask, list);
                           sink->Add(&record);
                         });
      return 1;
    });
  };
  // Stays 0 when list_mask has neither kControlList nor kRunList, whereas the file and registry
  // methods give 1 when their list is not asked for.
  int result = 0;
  // The same ProcessID can stand in the control and the run list, so each part also compares
  // MonID, 4 here and 16 below. Without it a rule would be handed over under the wrong list.
  if (list_mask & kControlList) {
    result = part(kActiveControlPrograms,
                  "select ParentProcName,ID,ProcApiMark,UserAction from ProcControl where ProcessID = %d and "
                  "UserActive = 1 and MonID = 4 order by ID;",
                  kControlList);
  }
  if (list_mask & kRunList) {
    result = part(kActiveRunPrograms,
                  "select ParentProcName,ID,ProcApiMark,UserAction from ProcControl where ProcessID = %d and "
                  "UserActive = 1 and MonID = 16 order by ID;",
                  kRunList);
  }
  return result;
}

// Works in parts like EnumUserProcRules, over the control and protect lists. There is no parent
// column in front of the ID, so the field numbers are one lower than there: ID is 0, NtApiMark 1
// and UserAction 2.
int UserRuleStoreImpl::EnumUserApiRules(RecordSink* sink, std::uint32_t list_mask, std::uint32_t flag_mask) {
  if (!sink) return 0;
  PathCrcMemo memo;
  auto part = [&](const char* programs_sql, const char* rules_format, std::uint32_t list) {
    return db_.Guard(0, [&] {
      ForEachProgramRule(db_.Db(), memo, programs_sql, rules_format,
                         [&](const PathCrcSet& program, const DbQuery& q) {
                           ApiRuleRecord record = {};
                           record.RuleKey = MakeRuleKey(q.IntField(0), list);
                           record.ProcessLongCrc = program.LongCrc;
                           record.ProcessShortCrc = program.ShortCrc;
                           record.NtApiMark = static_cast<std::uint32_t>(q.IntField(1));
                           record.Action = LowByte(q.IntField(2));
                           record.Flag = ListFlag(flag_mask, list);
                           sink->Add(&record);
                         });
      return 1;
    });
  };
  // As with process rules, a mask that names neither list gives 0, and after two parts the protect
  // list's result is the one returned.
  int result = 0;
  if (list_mask & kControlList) {
    result = part(kActiveControlPrograms,
                  "select ID,NtApiMark,UserAction from ApiControl where ProcessID = %d and UserActive = 1 and "
                  "MonID = 4 order by ID;",
                  kControlList);
  }
  if (list_mask & kProtectList) {
    result = part(kActiveProtectPrograms,
                  "select ID,NtApiMark,UserAction from ApiControl where ProcessID = %d and UserActive = 1 and "
                  "MonID = 8 order by ID;",
                  kProtectList);
  }
  return result;
}

// Reads the programs without their rules, so an active program is handed over even if it has no
// API rule. The names go straight through StoredPathCrcs, without a memo, as one list is read in
// one pass.
int UserRuleStoreImpl::EnumProtectedProcessCrcs(RecordSink* sink) {
  if (!sink) return 0;
  return db_.Guard(0, [&] {
    DbQuery query =
        db_.Db().Query("select ProcessName from ProcessProtectList where UserActive = 1 order by ProcessID;");
    for (; !query.Eof(); query.NextRow()) {
      PathCrcSet crcs;
      // A name that does not hash is skipped, so the sink can receive fewer records than there are
      // active programs while the result is still 1.
      if (!StoredPathCrcs(query.TextField(0), &crcs)) continue;
      const CrcPairRecord record = {crcs.LongCrc, crcs.ShortCrc, 0};
      sink->Add(&record);
    }
    return 1;
  });
}

}  // namespace kov
