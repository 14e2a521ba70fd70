// MonitorRuleStore: every operation runs under RuleDatabase::Guard, so a
// failure of a statement reopens the database and gives the failure value.

#include "monitor_rule_store.h"

#include <new>
#include <string>

#include "db_connection.h"
#include "name_crc.h"
#include "rule_database.h"
#include "rule_tables.h"

namespace kov {
namespace {

// The action column and where clause of a rule enumeration; false when the
// class mask selects nothing.
bool RuleSelection(std::uint32_t class_mask, int level, const char** action, std::string* where) {
  // Base rules alone are picked by RuleLevel 0 whatever the level is, but the action column still
  // follows the level. With both classes at level 2 the clause is "RuleLevel <= 2"; with levelled
  // rules alone it is "RuleLevel > 0 and RuleLevel <= 2". At the user-defined level UserActive
  // decides instead of a level limit.
  const bool base = (class_mask & kBaseRules) != 0;
  const bool levelled = (class_mask & kLevelledRules) != 0;
  if (!base && !levelled) return false;
  const bool user_level = level == kUserDefinedLevel;
  *action = user_level ? "UserAction" : "DefaultAction";
  if (base && !levelled) {
    *where = "RuleLevel = 0";
  } else if (user_level) {
    *where = base ? "UserActive = 1" : "UserActive = 1 and RuleLevel <> 0";
  } else {
    *where = (base ? "RuleLevel <= " : "RuleLevel > 0 and RuleLevel <= ") + std::to_string(level);
  }
  return true;
}

// Key and flag of a rule row from its "ID" and "RuleLevel".
struct RuleClassing {
  std::uint32_t key;
  std::uint8_t flag;
};
// Level 0 gives class 1 and takes its flag from bit 0 of the mask; any other level gives class 2
// and bit 1. For ID 7, level 3 and flag_mask 2 the key is 0x00020007 and the flag 1; at level 0
// they are 0x00010007 and 0. The key holds 16 bits of the ID, so IDs must stay below 65536 to be
// found again.
RuleClassing ClassifyRule(int id, int rule_level, std::uint32_t flag_mask) {
  const std::uint32_t rule_class = rule_level == 0 ? 1 : 2;
  return {MakeRuleKey(id, rule_class), static_cast<std::uint8_t>((flag_mask >> (rule_class - 1)) & 1)};
}

// Holds one RuleDatabase and no other state, so operations share nothing but the connection.
// Objects must be created with new, because Release deletes them; the private destructor keeps
// other code from doing so or from placing one on the stack.
class MonitorRuleStoreImpl final : public MonitorRuleStore {
 public:
  int OpenDatabase() override { return db_.Open(); }
  void CloseDatabase() override { db_.Close(); }
  void Release() override { delete this; }
  int GetVersion() override { return db_.GetVersion(); }
  int SetVersion(int version, int, const StringList* statements) override {
    return db_.SetVersion(version, statements);
  }

  int EnumProcessFilter(int driver_id, RecordSink* sink) override;
  int EnumFileRules(RecordSink* sink, std::uint32_t class_mask, std::uint32_t flag_mask, int level) override;
  int EnumRegRules(RecordSink* sink, std::uint32_t class_mask, std::uint32_t flag_mask, int level) override;
  int EnumProcRules(RecordSink* sink, std::uint32_t class_mask, std::uint32_t flag_mask, int level) override;
  int EnumApiRules(RecordSink* sink, std::uint32_t class_mask, std::uint32_t flag_mask, int level) override;
  int GetRuleNameId(int kind, RuleKey key, int* name_id, int* description) override;
  int EnumActionRecords(RecordSink* sink) override;
  int LoadLeftTree(TreeNode* parent) override;
  int LoadRightTree(TreeNode* parent, int level) override;
  int SaveRightTree(TreeNode* root) override;

 private:
  ~MonitorRuleStoreImpl() = default;

  // Runs the statement of a rule enumeration (`columns` after the action
  // column) and hands every row to `row`; 1, or 0 after a failure.
  template <typename Row>
  int EnumRules(RecordSink* sink, std::uint32_t class_mask, int level, const char* columns, const char* table,
                Row&& row);
  void LoadTree(TreeNode* parent, bool left, int level, int depth);
  void SaveLeaves(TreeNode* node);

  RuleDatabase db_{RuleDatabaseFile::kMonitor};
};

// Hands over one record per filter row of the driver, in ID order. A row with IsDos 0 fills the
// long and short CRC and repeats the short one as DosCrc. Any other row fills DosCrc alone, from
// the stored name, and leaves the other two at 0.
int MonitorRuleStoreImpl::EnumProcessFilter(int driver_id, RecordSink* sink) {
  if (!sink) return 0;
  return db_.Guard(0, [&] {
    DbText sql;
    DbQuery query = db_.Db().Query(sql.Format(
        "select ProcessName,IsDos from Processfilter where DriverID = %d order by ID;", driver_id));
    PathCrcMemo memo;
    for (; !query.Eof(); query.NextRow()) {
      // The pointer belongs to the query and dies with NextRow, so the name must be used up within
      // this pass.
      const char* name = query.TextField(0);
      ProcessFilterRecord record = {};
      if (query.IntField(1) == 0) {
        PathCrcSet crcs;
        memo.StoredPathCrcs(name, &crcs);
        record.LongCrc = crcs.LongCrc;
        record.ShortCrc = crcs.ShortCrc;
        record.DosCrc = crcs.ShortCrc;
      } else {
        std::uint32_t length = 0;
        StoredNameCrc(name, &record.DosCrc, &length);
      }
      sink->Add(&record);
    }
    return 1;
  });
}

// Shared body of the four rule enumerations: it builds the select, then calls `row` for each
// result row. The action column is put in front, so the caller's own columns start at index 1.
// Rows are streamed, not collected: if a later step fails the result is 0, yet the sink has
// already received the earlier records.
template <typename Row>
int MonitorRuleStoreImpl::EnumRules(RecordSink* sink, std::uint32_t class_mask, int level,
                                    const char* columns, const char* table, Row&& row) {
  if (!sink) return 0;
  const char* action = nullptr;
  std::string where;
  // A mask that selects no class is a success with no records, and the database is not touched.
  if (!RuleSelection(class_mask, level, &action, &where)) return 1;
  return db_.Guard(0, [&] {
    DbText sql;
    // The %s arguments are put in unquoted, so they must stay texts built in this file, never a
    // caller's. Rules of equal RuleLevel come in no fixed order.
    sql.Format("select %s,%s from %s where %s order by RuleLevel;", action, columns, table, where.c_str());
    DbQuery query = db_.Db().Query(sql);
    // One memo serves both path columns of all rows and ends with the enumeration.
    PathCrcMemo memo;
    for (; !query.Eof(); query.NextRow()) row(query, memo);
    return 1;
  });
}

int MonitorRuleStoreImpl::EnumFileRules(RecordSink* sink, std::uint32_t class_mask, std::uint32_t flag_mask,
                                        int level) {
  return EnumRules(sink, class_mask, level,
                   "ProcessName,TargetFileName,ID,RuleLevel,FileApiMark,IsDirectory,SubDirectory",
                   "Filecontrol", [&](const DbQuery& q, PathCrcMemo& memo) {
                     // Indexes follow the select list: 0 action, 1 ProcessName, 2 TargetFileName,
                     // 3 ID, 4 RuleLevel, 5 FileApiMark, 6 IsDirectory, 7 SubDirectory. A change
                     // to the column text must be matched here, since nothing checks the pairing.
                     const RuleClassing classing = ClassifyRule(q.IntField(3), q.IntField(4), flag_mask);
                     PathCrcSet process, target;
                     memo.StoredPathCrcs(q.TextField(1), &process);
                     memo.StoredPathCrcs(q.TextField(2), &target);
                     FileRuleRecord record = {};
                     record.RuleKey = classing.key;
                     record.ProcessLongCrc = process.LongCrc;
                     record.ProcessShortCrc = process.ShortCrc;
                     record.IsDirectory = LowByte(q.IntField(6));
                     record.SubDirectory = LowByte(q.IntField(7));
                     record.TargetLongCrc = target.LongCrc;
                     record.TargetLongLen = target.LongLen;
                     record.TargetShortCrc = target.ShortCrc;
                     record.TargetShortLen = target.ShortLen;
                     // The mark is a bit set. The cast keeps all 32 bits, so a stored 0x80000000,
                     // read as a negative int, comes out unchanged.
                     record.FileApiMark = static_cast<std::uint32_t>(q.IntField(5));
                     record.Action = LowByte(q.IntField(0));
                     record.Flag = classing.flag;
                     sink->Add(&record);
                   });
}

int MonitorRuleStoreImpl::EnumRegRules(RecordSink* sink, std::uint32_t class_mask, std::uint32_t flag_mask,
                                       int level) {
  return EnumRules(sink, class_mask, level, "ProcessName,TargetKeyName,ID,RuleLevel,RegApiMark,IsKey,SubKey",
                   "RegControl", [&](const DbQuery& q, PathCrcMemo& memo) {
                     const RuleClassing classing = ClassifyRule(q.IntField(3), q.IntField(4), flag_mask);
                     PathCrcSet process, key;
                     memo.StoredPathCrcs(q.TextField(1), &process);
                     // Registry keys go through StoredKeyCrcs, not the path routine, and the
                     // record carries just the long form's CRC and length.
                     memo.StoredKeyCrcs(q.TextField(2), &key);
                     RegRuleRecord record = {};
                     record.RuleKey = classing.key;
                     record.ProcessLongCrc = process.LongCrc;
                     record.ProcessShortCrc = process.ShortCrc;
                     record.IsKey = LowByte(q.IntField(6));
                     record.SubKey = LowByte(q.IntField(7));
                     record.KeyCrc = key.LongCrc;
                     record.KeyLen = key.LongLen;
                     record.RegApiMark = static_cast<std::uint32_t>(q.IntField(5));
                     record.Action = LowByte(q.IntField(0));
                     record.Flag = classing.flag;
                     sink->Add(&record);
                   });
}

int MonitorRuleStoreImpl::EnumProcRules(RecordSink* sink, std::uint32_t class_mask, std::uint32_t flag_mask,
                                        int level) {
  // Same scheme as the file rules, with the parent process as the second path; there are no
  // directory or subtree columns, so the select ends at index 5.
  return EnumRules(sink, class_mask, level, "ProcessName,ParentProcName,ID,RuleLevel,ProcApiMark",
                   "ProcControl", [&](const DbQuery& q, PathCrcMemo& memo) {
                     const RuleClassing classing = ClassifyRule(q.IntField(3), q.IntField(4), flag_mask);
                     PathCrcSet process, parent;
                     memo.StoredPathCrcs(q.TextField(1), &process);
                     memo.StoredPathCrcs(q.TextField(2), &parent);
                     ProcRuleRecord record = {};
                     record.RuleKey = classing.key;
                     record.ProcessLongCrc = process.LongCrc;
                     record.ProcessShortCrc = process.ShortCrc;
                     record.ParentLongCrc = parent.LongCrc;
                     record.ParentShortCrc = parent.ShortCrc;
                     record.ProcApiMark = static_cast<std::uint32_t>(q.IntField(5));
                     record.Action = LowByte(q.IntField(0));
                     record.Flag = classing.flag;
                     sink->Add(&record);
                   });
}

int MonitorRuleStoreImpl::EnumApiRules(RecordSink* sink, std::uint32_t class_mask, std::uint32_t flag_mask,
                                       int level) {
  return EnumRules(sink, class_mask, level, "ProcessName,ID,RuleLevel,NtApiMark", "ApiControl",
                   [&](const DbQuery& q, PathCrcMemo& memo) {
                     // With no target column the later indexes move down by one: ID is 2,
                     // RuleLevel 3 and NtApiMark 4.
                     const RuleClassing classing = ClassifyRule(q.IntField(2), q.IntField(3), flag_mask);
                     PathCrcSet process;
                     memo.StoredPathCrcs(q.TextField(1), &process);
                     ApiRuleRecord record = {};
                     record.RuleKey = classing.key;
                     record.ProcessLongCrc = process.LongCrc;
                     record.ProcessShortCrc = process.ShortCrc;
                     record.NtApiMark = static_cast<std::uint32_t>(q.IntField(4));
                     record.Action = LowByte(q.IntField(0));
                     record.Flag = classing.flag;
                     sink->Add(&record);
                   });
}

// Uses the ID part of the key alone; the class bits are ignored, and `kind` picks the table. An
// unknown kind or a missing row gives 0 and leaves both outputs as they were. Either output may be
// null when the caller doesn't need it.
int MonitorRuleStoreImpl::GetRuleNameId(int kind, RuleKey key, int* name_id, int* description) {
  const char* table = RuleTable(kind);
  if (!table) return 0;
  return db_.Guard(0, [&] {
    DbText sql;
    DbQuery query =
        db_.Db().Query(sql.Format("select NameID,Description from %s where ID=%d;", table, RuleKeyId(key)));
    if (query.Eof()) return 0;
    if (name_id) *name_id = query.IntField(0);
    if (description) *description = query.IntField(1);
    return 1;
  });
}

// Runs a second query per record to gather its items while the outer one stays open on the same
// connection. A record without items is still delivered, with an empty list. Neither select has an
// order, so callers can't rely on the sequence.
int MonitorRuleStoreImpl::EnumActionRecords(RecordSink* sink) {
  if (!sink) return 0;
  return db_.Guard(0, [&] {
    DbQuery records = db_.Db().Query("select ID,RecordDesc,DeepScan from ActionRecord;");
    for (; !records.Eof(); records.NextRow()) {
      // Declared inside the loop so that each record starts with an empty item list.
      ActionRecordEntry entry;
      entry.RecordDesc = records.IntField(1);
      entry.DeepScan = records.IntField(2);
      DbText sql;
      DbQuery items = db_.Db().Query(sql.Format(
          "select ActionID,Prarm,MatchType from ActionItem where RecordID = %d", records.IntField(0)));
      for (; !items.Eof(); items.NextRow()) {
        ActionItemEntry item;
        item.ActionID = items.IntField(0);
        item.Prarm = items.TextField(1);
        item.MatchType = items.IntField(2);
        entry.Items.push_back(std::move(item));
      }
      sink->Add(&entry);
    }
    return 1;
  });
}

// Deepest tree loaded; a deeper one (a loop in "ParentTreeID") is refused.
constexpr int kMaxTreeDepth = 64;

// Appends the nodes below `parent` to its children, each after its subtree.
void MonitorRuleStoreImpl::LoadTree(TreeNode* parent, bool left, int level, int depth) {
  // The first call has depth 0, so depth 64 is still loaded and 65 throws. The exception unwinds
  // through every open query up to the Guard; children already added to the caller's node stay
  // there.
  if (depth > kMaxTreeDepth) throw CppSQLite3Exception(kDbMisuse, "rule tree too deep");
  DbText sql;
  DbQuery query =
      db_.Db().Query(sql.Format("select IsLeaf,TreeID,NameID,MonID from TreeNodeList where ParentTreeID = %d "
                                "and IsLeftTree = %d order by "
                                "treeID;",
                                parent->TreeID, left ? 1 : 0));
  for (; !query.Eof(); query.NextRow()) {
    TreeNode node;
    node.IsLeaf = query.IntField(0);
    node.TreeID = query.IntField(1);
    node.NodeNameID = query.IntField(2);
    if (node.IsLeaf == 0) {
      node.Kind = kInnerNodeKind;
      // Add stores a copy of the node, so the subtree has to be complete before the node is added;
      // anything loaded into the local afterwards would be lost.
      LoadTree(&node, left, level, depth + 1);
      parent->Children.Add(&node);
      continue;
    }
    // For a leaf, MonID is the kind that selects the rule table, both here and later in
    // SaveLeaves.
    node.Kind = query.IntField(3);
    // Left-tree leaves carry no rule data, so the rule tables are not read for them.
    if (left) {
      parent->Children.Add(&node);
      continue;
    }
    const char* table = RuleTable(node.Kind);
    if (!table) break;  // an unknown rule table ends this parent's list
    DbText rule_sql;
    // At the user-defined level the stored user choice is shown as it is, so this branch leaves
    // Changed alone. In both branches a leaf without a rule row is still added, with its rule
    // fields at their defaults.
    if (level == kUserDefinedLevel) {
      DbQuery rule = db_.Db().Query(
          rule_sql.Format("select ID,UserAction,UserActive,NameID,Description from %s where TreeNodeID = %d;",
                          table, node.TreeID));
      if (!rule.Eof()) {
        node.RuleID = rule.IntField(0);
        node.Action = rule.IntField(1);
        node.Active = rule.IntField(2);
        node.RuleNameID = rule.IntField(3);
        node.RuleDescription = rule.IntField(4);
      }
    } else {
      DbQuery rule = db_.Db().Query(
          rule_sql.Format("select ID,DefaultAction,RuleLevel,NameID,Description,UserActive,UserAction from "
                          "%s where TreeNodeID = "
                          "%d;",
                          table, node.TreeID));
      if (!rule.Eof()) {
        node.RuleID = rule.IntField(0);
        node.Action = rule.IntField(1);
        // A preset level switches on every rule up to it: at level 2 a rule of RuleLevel 1 is
        // active and one of RuleLevel 3 is not.
        node.Active = rule.IntField(2) <= level ? 1 : 0;
        node.RuleNameID = rule.IntField(3);
        node.RuleDescription = rule.IntField(4);
        // Marks leaves whose preset differs from the stored user columns, so that SaveLeaves
        // writes just those. For example, RuleLevel 3 at level 2 gives Active 0; if UserActive is
        // 1 in the row, Changed becomes 1 and a save stores the 0 along with the default action.
        node.Changed = (rule.IntField(5) != node.Active || rule.IntField(6) != node.Action) ? 1 : 0;
      }
    }
    parent->Children.Add(&node);
  }
}

// The caller sets parent->TreeID to choose where loading starts. Nodes are appended to
// parent->Children, so a node that already has children should be cleared first or they appear
// twice.
int MonitorRuleStoreImpl::LoadLeftTree(TreeNode* parent) {
  if (!parent) return 0;
  db_.Guard(0, [&] {
    // The level is read for right-tree leaves alone, so the 0 passed here has no effect.
    LoadTree(parent, true, 0, 0);
    return 0;
  });
  return 0;
}

// Takes the same prepared parent as LoadLeftTree. `level` decides whether leaves show the user's
// stored settings or a preset compared with them; the resulting tree can be passed to
// SaveRightTree.
int MonitorRuleStoreImpl::LoadRightTree(TreeNode* parent, int level) {
  if (!parent) return 0;
  db_.Guard(0, [&] {
    LoadTree(parent, false, level, 0);
    return 0;
  });
  return 0;
}

// Walks the tree depth first and writes one update per changed leaf. It works on the caller's own
// nodes, not on copies, so clearing Changed is visible to the caller. Must run inside the
// transaction opened by SaveRightTree.
void MonitorRuleStoreImpl::SaveLeaves(TreeNode* node) {
  if (node->IsLeaf == 0) {
    for (TreeNode& child : node->Children) SaveLeaves(&child);
    return;
  }
  const char* table = RuleTable(node->Kind);
  // Unchanged leaves cost no statement. A leaf whose kind has no table is passed over and keeps
  // its Changed mark.
  if (node->Changed == 0 || !table) return;
  node->Changed = 0;
  DbText sql;
  db_.Db().Exec(sql.Format("update %s set UserAction = %d, UserActive = %d where ID=%d;", table, node->Action,
                           node->Active, node->RuleID));
}

// Writes the user's action and active state of changed leaves back to the rule tables, all in one
// transaction. The tree structure, names and levels are not stored.
int MonitorRuleStoreImpl::SaveRightTree(TreeNode* root) {
  if (!root) return 0;
  return db_.Guard(0, [&] {
    RuleTransaction transaction(db_.Db());
    SaveLeaves(root);
    // Reached after the whole tree has been written; a failing update throws past it to the Guard,
    // which then returns 0.
    transaction.Commit();
    return 1;
  });
}

}  // namespace

// The nothrow form turns a failed allocation into a null result, as a C++ exception must not leave
// through the library's export.
MonitorRuleStore* NewMonitorRuleStore() { return new (std::nothrow) MonitorRuleStoreImpl(); }

}  // namespace kov
