// The interface over "VnMon.db" handed out by CreateKovPolicyInterface(0 or 2)
// and the records its enumerations hand to a RecordSink. Names are handed out
// as CRCs of their upper-cased long and short (8.3) forms; a rule for any
// program ("*") has all its program CRCs 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kov/policy_common.h"

namespace kov {

// Class mask bits of the rule enumerations.
constexpr std::uint32_t kBaseRules = 1;      // "RuleLevel" 0, class 1
constexpr std::uint32_t kLevelledRules = 2;  // "RuleLevel" above 0, class 2
// The user-defined security level; 0 to 3 are the predefined levels.
constexpr int kUserDefinedLevel = 4;

struct ProcessFilterRecord {
  std::uint32_t LongCrc;   // 0 for names matched as given ("IsDos")
  std::uint32_t ShortCrc;  // 0 for names matched as given
  std::uint32_t DosCrc;    // CRC of the name as given, or ShortCrc
};

struct FileRuleRecord {
  std::uint32_t RuleKey;
  std::uint32_t ProcessLongCrc;
  std::uint32_t ProcessShortCrc;
  std::uint8_t IsDirectory;
  std::uint8_t SubDirectory;
  std::uint32_t TargetLongCrc;
  std::uint32_t TargetLongLen;
  std::uint32_t TargetShortCrc;
  std::uint32_t TargetShortLen;
  std::uint32_t FileApiMark;
  std::uint8_t Action;
  std::uint8_t Flag;
};

struct RegRuleRecord {
  std::uint32_t RuleKey;
  std::uint32_t ProcessLongCrc;
  std::uint32_t ProcessShortCrc;
  std::uint8_t IsKey;
  std::uint8_t SubKey;
  std::uint32_t KeyCrc;
  std::uint32_t KeyLen;
  std::uint32_t RegApiMark;
  std::uint8_t Action;
  std::uint8_t Flag;
};

struct ProcRuleRecord {
  std::uint32_t RuleKey;
  std::uint32_t ProcessLongCrc;
  std::uint32_t ProcessShortCrc;
  std::uint32_t ParentLongCrc;
  std::uint32_t ParentShortCrc;
  std::uint32_t ProcApiMark;
  std::uint8_t Action;
  std::uint8_t Flag;
};

struct ApiRuleRecord {
  std::uint32_t RuleKey;
  std::uint32_t ProcessLongCrc;
  std::uint32_t ProcessShortCrc;
  std::uint32_t NtApiMark;
  std::uint8_t Action;
  std::uint8_t Flag;
};

// The records above reach the behaviour monitor's callers byte for byte: the
// layout is fixed (the same on every target, no pointers inside).
static_assert(sizeof(ProcessFilterRecord) == 12 && offsetof(ProcessFilterRecord, ShortCrc) == 4 &&
                  offsetof(ProcessFilterRecord, DosCrc) == 8,
              "ProcessFilterRecord layout");
static_assert(
    sizeof(FileRuleRecord) == 40 && offsetof(FileRuleRecord, ProcessLongCrc) == 4 &&
        offsetof(FileRuleRecord, ProcessShortCrc) == 8 && offsetof(FileRuleRecord, IsDirectory) == 12 &&
        offsetof(FileRuleRecord, SubDirectory) == 13 && offsetof(FileRuleRecord, TargetLongCrc) == 16 &&
        offsetof(FileRuleRecord, TargetLongLen) == 20 && offsetof(FileRuleRecord, TargetShortCrc) == 24 &&
        offsetof(FileRuleRecord, TargetShortLen) == 28 && offsetof(FileRuleRecord, FileApiMark) == 32 &&
        offsetof(FileRuleRecord, Action) == 36 && offsetof(FileRuleRecord, Flag) == 37,
    "FileRuleRecord layout");
static_assert(sizeof(RegRuleRecord) == 32 && offsetof(RegRuleRecord, ProcessLongCrc) == 4 &&
                  offsetof(RegRuleRecord, ProcessShortCrc) == 8 && offsetof(RegRuleRecord, IsKey) == 12 &&
                  offsetof(RegRuleRecord, SubKey) == 13 && offsetof(RegRuleRecord, KeyCrc) == 16 &&
                  offsetof(RegRuleRecord, KeyLen) == 20 && offsetof(RegRuleRecord, RegApiMark) == 24 &&
                  offsetof(RegRuleRecord, Action) == 28 && offsetof(RegRuleRecord, Flag) == 29,
              "RegRuleRecord layout");
static_assert(sizeof(ProcRuleRecord) == 28 && offsetof(ProcRuleRecord, ProcessLongCrc) == 4 &&
                  offsetof(ProcRuleRecord, ProcessShortCrc) == 8 &&
                  offsetof(ProcRuleRecord, ParentLongCrc) == 12 &&
                  offsetof(ProcRuleRecord, ParentShortCrc) == 16 &&
                  offsetof(ProcRuleRecord, ProcApiMark) == 20 && offsetof(ProcRuleRecord, Action) == 24 &&
                  offsetof(ProcRuleRecord, Flag) == 25,
              "ProcRuleRecord layout");
static_assert(sizeof(ApiRuleRecord) == 20 && offsetof(ApiRuleRecord, ProcessLongCrc) == 4 &&
                  offsetof(ApiRuleRecord, ProcessShortCrc) == 8 && offsetof(ApiRuleRecord, NtApiMark) == 12 &&
                  offsetof(ApiRuleRecord, Action) == 16 && offsetof(ApiRuleRecord, Flag) == 17,
              "ApiRuleRecord layout");

struct ActionItemEntry {
  int ActionID = 0;
  int MatchType = 0;
  std::string Prarm;  // UTF-8, as stored
};

struct ActionRecordEntry {
  int RecordDesc = 0;
  int DeepScan = 0;
  RecordList<ActionItemEntry> Items;
};

// Kind of an inner tree node; leaves carry the rule table (0 to 3).
constexpr int kInnerNodeKind = 9;

struct TreeNode {
  int IsLeaf = 0;
  int TreeID = 0;
  int Changed = 0;  // set by an editor that changes Active or Action
  int Kind = 0;     // leaves: 0 file, 1 registry, 2 process, 3 API rule
  int RuleID = 0;
  int RuleNameID = 0;
  int RuleDescription = 0;
  int Active = 0;
  int Action = 0;
  int NodeNameID = 0;
  RecordList<TreeNode> Children;
};

// Operations 6 to 15, after the five common ones.
class MonitorRuleStore : public RuleStore {
 public:
  virtual int EnumProcessFilter(int driver_id, RecordSink* sink) = 0;
  // Rules of the classes in `class_mask` at security `level`, in ascending
  // "RuleLevel"; `flag_mask` bit (class - 1) becomes each record's Flag.
  virtual int EnumFileRules(RecordSink* sink, std::uint32_t class_mask, std::uint32_t flag_mask,
                            int level) = 0;
  virtual int EnumRegRules(RecordSink* sink, std::uint32_t class_mask, std::uint32_t flag_mask,
                           int level) = 0;
  virtual int EnumProcRules(RecordSink* sink, std::uint32_t class_mask, std::uint32_t flag_mask,
                            int level) = 0;
  virtual int EnumApiRules(RecordSink* sink, std::uint32_t class_mask, std::uint32_t flag_mask,
                           int level) = 0;
  // 1 with the rule's name and description numbers, 0 when not found (the
  // outputs are then untouched).
  virtual int GetRuleNameId(int kind, RuleKey key, int* name_id, int* description) = 0;
  virtual int EnumActionRecords(RecordSink* sink) = 0;
  // Append the subtrees below `parent` (its TreeID) to its Children. Return 0.
  virtual int LoadLeftTree(TreeNode* parent) = 0;
  virtual int LoadRightTree(TreeNode* parent, int level) = 0;
  // Writes the user choice of every leaf marked Changed, in one transaction.
  virtual int SaveRightTree(TreeNode* root) = 0;

 protected:
  ~MonitorRuleStore() = default;
};

}  // namespace kov
