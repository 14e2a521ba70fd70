// The interface over "VnUser.db" handed out by CreateKovPolicyInterface(1 or 3):
// per-program rules in three process lists (control, protect, run), the mail
// ports of the mail monitor, the active-defence white list and the MD5 marks
// of process rules. Callers build process entries with their rule items and
// apply them; the store hands entries back, and hands the active rules to the
// behaviour monitor as the compact records of monitor_rule_store_api.h.
//
// Texts in entries, items and buffers are ANSI (the thread's code page); the
// database keeps UTF-8. MD5 texts are stored and returned as given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kov/monitor_rule_store_api.h"
#include "kov/policy_common.h"

namespace kov {

// What apply does with an entry or a rule item.
enum RuleOp {
  kOpUnchanged = 0,
  kOpInsert = 1,  // the store writes back ProcessID (entries) or ID (items)
  kOpDelete = 2,
  kOpUpdate = 3,
  kOpInsertOrReplace = 4,
};

// List mask bits of the user rule enumerations, also the rule class of the
// list's rules in their RuleKey and the "MonID" that tags them.
constexpr std::uint32_t kControlList = 4;
constexpr std::uint32_t kProtectList = 8;
constexpr std::uint32_t kRunList = 16;

struct FileRuleItem {
  int Op = kOpUnchanged;
  int ID = 0;
  int UserActive = 0;
  int UserAction = 0;
  int FileApiMark = 0;
  std::string RuleName;
  std::string Description;
  std::string TargetFileName;
  int IsDirectory = 0;
  int SubDirectory = 0;
};

struct RegRuleItem {
  int Op = kOpUnchanged;
  int ID = 0;
  int UserActive = 0;
  int UserAction = 0;
  int RegApiMark = 0;
  std::string RuleName;
  std::string Description;
  std::string TargetKeyName;
  int IsKey = 0;
  int SubKey = 0;
};

struct ProcRuleItem {
  int Op = kOpUnchanged;
  int ID = 0;
  int UserActive = 0;
  int UserAction = 0;
  int ProcApiMark = 0;
  std::string RuleName;
  std::string Description;
  std::string ParentProcName;
  std::string MD5;  // not converted
};

struct ApiRuleItem {
  int Op = kOpUnchanged;
  int ID = 0;
  int UserActive = 0;
  int UserAction = 0;
  int NtApiMark = 0;
  std::string RuleName;
  std::string Description;
  int Reserved = 0;
};

// The columns of a row of a process list.
struct ProcessEntry {
  int Op = kOpUnchanged;
  int ProcessID = 0;  // CRC of the upper-cased name, written by the store on insert
  std::string ProcessName;
  int IsOstrel = 0;
  int Modify = 0;
  int UserActive = 0;
};

// A program of the control list ("ProcessControlList") with its rules.
struct ProcessControlEntry : ProcessEntry {
  RecordList<FileRuleItem> FileRules;
  RecordList<RegRuleItem> RegRules;
  RecordList<ApiRuleItem> ApiRules;
  RecordList<ProcRuleItem> ProcRules;
};

// A program of the protect list ("ProcessProtectList") with its API rules.
struct ProcessProtectEntry : ProcessEntry {
  RecordList<ApiRuleItem> ApiRules;
};

// A program of the run list ("ProcessRunList") with its process rules.
struct ProcessRunEntry : ProcessEntry {
  RecordList<ProcRuleItem> ProcRules;
};

// The long and short CRC of a program or module name.
struct CrcPairRecord {
  std::uint32_t LongCrc;
  std::uint32_t ShortCrc;
  std::uint32_t Reserved;  // 0
};

constexpr int kMailProtocolPop3 = 1;
constexpr int kMailProtocolSmtp = 2;

struct MailPortRecord {
  int Active;    // 1 when the port is watched
  int Port;      // TCP port
  int Protocol;  // kMailProtocolPop3 or kMailProtocolSmtp
};

// Fixed layouts of the plain records (the same on every target).
static_assert(sizeof(CrcPairRecord) == 12 && offsetof(CrcPairRecord, ShortCrc) == 4 &&
                  offsetof(CrcPairRecord, Reserved) == 8,
              "CrcPairRecord layout");
static_assert(sizeof(MailPortRecord) == 12 && offsetof(MailPortRecord, Port) == 4 &&
                  offsetof(MailPortRecord, Protocol) == 8,
              "MailPortRecord layout");
// The integer columns of the entries and items lead each record; callers of
// the shipped 32-bit build find them at these offsets.
#if defined(__i386__) || defined(_M_IX86)
static_assert(offsetof(ProcessEntry, Op) == 0 && offsetof(ProcessEntry, ProcessID) == 4 &&
                  offsetof(ProcessEntry, ProcessName) == 8,
              "ProcessEntry layout on i686");
static_assert(offsetof(FileRuleItem, ID) == 4 && offsetof(FileRuleItem, UserActive) == 8 &&
                  offsetof(FileRuleItem, UserAction) == 12 && offsetof(FileRuleItem, FileApiMark) == 16 &&
                  offsetof(FileRuleItem, RuleName) == 20,
              "FileRuleItem layout on i686");
static_assert(offsetof(ApiRuleItem, ID) == 4 && offsetof(ApiRuleItem, NtApiMark) == 16 &&
                  offsetof(ApiRuleItem, RuleName) == 20,
              "ApiRuleItem layout on i686");
#endif

// Operations 6 to 37, after the five common ones. 1 means success, 0 failure;
// enumerations hand each record to the sink for the length of the call.
class UserRuleStore : public RuleStore {
 public:
  // Op 1/4 insert (or replace) the program and apply its rule items; Op 2
  // removes the program from its list together with the rule items marked
  // Op 2 (its other rules stay); Op 3 updates Modify
  // and UserActive and applies the rule items; any other Op does nothing and
  // gives 1. One transaction per entry: on failure nothing of the entry stays,
  // the items keep the IDs they had before the call, and the result is 0.
  virtual int ApplyControlEntry(ProcessControlEntry* entry) = 0;  // 6
  virtual int ApplyProtectEntry(ProcessProtectEntry* entry) = 0;  // 7
  virtual int ApplyRunEntry(ProcessRunEntry* entry) = 0;          // 8
  // Every program of the list with all its rules (records: Process*Entry).
  virtual int EnumControlEntries(RecordSink* sink) = 0;  // 9
  virtual int EnumProtectEntries(RecordSink* sink) = 0;  // 10
  virtual int EnumRunEntries(RecordSink* sink) = 0;      // 11
  // 1 when an active protect-list entry has this ProcessID.
  virtual int IsProtectedProcess(int process_id) = 0;  // 12
  // Active rules of active programs as monitor records (FileRuleRecord,
  // RegRuleRecord, ProcRuleRecord, ApiRuleRecord) of the lists in `list_mask`;
  // the list's bit of `flag_mask` becomes the record's Flag.
  virtual int EnumUserFileRules(RecordSink* sink, std::uint32_t list_mask,
                                std::uint32_t flag_mask) = 0;                                            // 13
  virtual int EnumUserRegRules(RecordSink* sink, std::uint32_t list_mask, std::uint32_t flag_mask) = 0;  // 14
  virtual int EnumUserProcRules(RecordSink* sink, std::uint32_t list_mask,
                                std::uint32_t flag_mask) = 0;                                            // 15
  virtual int EnumUserApiRules(RecordSink* sink, std::uint32_t list_mask, std::uint32_t flag_mask) = 0;  // 16
  // Name and description of a rule (kind 0 file, 1 registry, 2 process, 3
  // API), each cut to its buffer's size - 1 bytes and terminated; a null
  // buffer is skipped. 1 when the rule was found.
  virtual int GetRuleText(int kind, RuleKey key, char* name, int name_size, char* description,
                          int description_size) = 0;  // 17
  // Records: MailPortRecord, in ascending port.
  virtual int EnumMailPorts(RecordSink* sink) = 0;                 // 18
  virtual int UpdateMailPort(const MailPortRecord* record) = 0;    // 19
  virtual int InsertMailPort(const MailPortRecord* record) = 0;    // 20
  virtual int DelMailPort(std::uint16_t port) = 0;                 // 21
  virtual int CheckProcRuleMD5(const char* md5, int rule_id) = 0;  // 22
  virtual int SetProcRuleMD5(const char* md5, int rule_id) = 0;    // 23
  // Apply every entry of the list in order, also after a failed one; 1 when
  // every entry was applied, else 0 (null list: 0).
  virtual int ApplyControlEntries(RecordList<ProcessControlEntry>* entries) = 0;  // 24
  virtual int ApplyProtectEntries(RecordList<ProcessProtectEntry>* entries) = 0;  // 25
  virtual int ApplyRunEntries(RecordList<ProcessRunEntry>* entries) = 0;          // 26
  // Active rules of active programs; 0 on failure.
  virtual int CountControlRules() = 0;  // 27
  virtual int CountProtectRules() = 0;  // 28
  virtual int CountRunRules() = 0;      // 29
  // White list. Modules are found and deleted by the CRCs of their path (long
  // and short form), never by name. The records of EnumWhiteListModules are
  // the module paths as NUL-terminated ANSI texts (const char*).
  virtual int EnumWhiteListModules(int reserved, RecordSink* sink) = 0;               // 30
  virtual int AddWhiteListModule(int reserved, const char* module_path) = 0;          // 31
  virtual int DelWhiteListModule(int reserved, const char* module_path) = 0;          // 32
  virtual int IsWhiteListModule(int reserved, const char* module_path) = 0;           // 33
  virtual int AddWhiteListModules(int reserved, const StringList* module_paths) = 0;  // 34
  virtual int ClearWhiteList(int reserved) = 0;                                       // 35
  // Records: CrcPairRecord.
  virtual int EnumWhiteListCrcs(RecordSink* sink) = 0;         // 36
  virtual int EnumProtectedProcessCrcs(RecordSink* sink) = 0;  // 37

 protected:
  ~UserRuleStore() = default;
};

}  // namespace kov
