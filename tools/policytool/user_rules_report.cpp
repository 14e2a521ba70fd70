/*
 * Writes the contents of the user rule store to options.out, either one line per record or, in
 * summary mode, totals only. The listing reports wrap a lambda in a record sink and pass it to an
 * enumeration of the store, which calls it for the records while the report waits. The lambdas
 * capture local counters and the options by reference, so a sink must not be used after its report
 * returns, and totals are complete only after the enumeration. A result other than 1 makes the
 * report return false, but the remaining enumerations still run and the summary is still printed.
 */
#include "user_rules_report.h"

#include <cinttypes>
#include <string>

#include "record_printer.h"

namespace kov {
namespace {

// The bits of all three process lists. ReportUserRules passes it for both mask arguments of the
// rule enumerations.
constexpr std::uint32_t kAllLists = kControlList | kProtectList | kRunList;

// Prints the heading line of a program in any of the three lists. The number of rules is passed in
// because it depends on which rule lists the caller's entry type has.
void PrintEntry(const char* list, const ProcessEntry& e, int rules, const ReportOptions& options) {
  std::fprintf(options.out, "%s program=0x%08X name=\"%s\" ostrel=%d modify=%d active=%d rules=%d\n", list,
               static_cast<unsigned>(e.ProcessID), e.ProcessName.c_str(), e.IsOstrel, e.Modify, e.UserActive, rules);
}

// The PrintItems overloads are chosen by the item type of the list. Their lines are indented by
// two spaces to stand under the program's own line, and an empty list prints nothing.
void PrintItems(const RecordList<FileRuleItem>& items, const ReportOptions& options) {
  for (const FileRuleItem& i : items) {
    std::fprintf(options.out,
                 "  file-rule id=%d active=%d action=%d mask=0x%08X target=\"%s\" dir=%d sub=%d name=\"%s\" "
                 "description=\"%s\"\n",
                 i.ID, i.UserActive, i.UserAction, static_cast<unsigned>(i.FileApiMark), i.TargetFileName.c_str(),
                 i.IsDirectory, i.SubDirectory, i.RuleName.c_str(), i.Description.c_str());
  }
}

// Same leading columns as a file rule; only the target columns differ.
void PrintItems(const RecordList<RegRuleItem>& items, const ReportOptions& options) {
  for (const RegRuleItem& i : items) {
    std::fprintf(options.out,
                 "  reg-rule id=%d active=%d action=%d mask=0x%08X key=\"%s\" iskey=%d subkey=%d name=\"%s\" "
                 "description=\"%s\"\n",
                 i.ID, i.UserActive, i.UserAction, static_cast<unsigned>(i.RegApiMark), i.TargetKeyName.c_str(),
                 i.IsKey, i.SubKey, i.RuleName.c_str(), i.Description.c_str());
  }
}

// Used for control entries and run entries, the two kinds whose process rules are printed.
void PrintItems(const RecordList<ProcRuleItem>& items, const ReportOptions& options) {
  for (const ProcRuleItem& i : items) {
    std::fprintf(options.out,
                 "  proc-rule id=%d active=%d action=%d mask=0x%08X parent=\"%s\" md5=\"%s\" name=\"%s\" "
                 "description=\"%s\"\n",
                 i.ID, i.UserActive, i.UserAction, static_cast<unsigned>(i.ProcApiMark), i.ParentProcName.c_str(),
                 i.MD5.c_str(), i.RuleName.c_str(), i.Description.c_str());
  }
}

// Used for control entries and protect entries. These rules have no target columns, just the mask.
void PrintItems(const RecordList<ApiRuleItem>& items, const ReportOptions& options) {
  for (const ApiRuleItem& i : items) {
    std::fprintf(options.out, "  api-rule id=%d active=%d action=%d mask=0x%08X name=\"%s\" description=\"%s\"\n",
                 i.ID, i.UserActive, i.UserAction, static_cast<unsigned>(i.NtApiMark), i.RuleName.c_str(),
                 i.Description.c_str());
  }
}

// Totals of one list, filled while its enumeration runs.
struct ListCounts {
  int programs = 0;
  int active = 0;
  int rules = 0;
  void Add(const ProcessEntry& e, int entry_rules) {
    ++programs;
    // Exactly 1 counts as active; any other value leaves the program in the total only.
    if (e.UserActive == 1) ++active;
    // Adds all rules of the entry, whether active or not. The number of active ones comes from the
    // store's own count.
    rules += entry_rules;
  }
};

// For example, two programs, one of them active, with 3 and 0 rules and an active_rules of 2 give
// "control list: 2 programs (1 active) with 3 rules, 2 of them active".
void PrintListSummary(const char* list, const ListCounts& counts, int active_rules, const ReportOptions& options) {
  std::fprintf(options.out, "%s: %d programs (%d active) with %d rules, %d of them active\n", list, counts.programs,
               counts.active, counts.rules, active_rules);
}

}  // namespace

bool ReportUserVersion(UserRuleStore* store, const ReportOptions& options) {
  // -1 is the store's failure value. It is still printed as the version, and the report then
  // returns false.
  const int version = store->GetVersion();
  std::fprintf(options.out, "VnUser.db version %d\n", version);
  return version != -1;
}

bool ReportUserEntries(UserRuleStore* store, const ReportOptions& options) {
  const bool print = !options.summary;
  ListCounts control, protect, run;
  auto control_printer = MakePrinter<ProcessControlEntry>([&](const ProcessControlEntry& e) {
    // Sum over the four kinds: 2 file rules and 1 API rule give rules=3 in the heading, followed
    // by three indented lines.
    const int rules = static_cast<int>(e.FileRules.size() + e.RegRules.size() + e.ApiRules.size() +
                                       e.ProcRules.size());
    // Counts before the print check, since summary mode leaves the function right after it.
    control.Add(e, rules);
    if (!print) return;
    PrintEntry("control-list", e, rules, options);
    PrintItems(e.FileRules, options);
    PrintItems(e.RegRules, options);
    PrintItems(e.ApiRules, options);
    PrintItems(e.ProcRules, options);
  });
  auto protect_printer = MakePrinter<ProcessProtectEntry>([&](const ProcessProtectEntry& e) {
    // A protect entry is counted and printed by its API rules alone.
    protect.Add(e, static_cast<int>(e.ApiRules.size()));
    if (!print) return;
    PrintEntry("protect-list", e, static_cast<int>(e.ApiRules.size()), options);
    PrintItems(e.ApiRules, options);
  });
  auto run_printer = MakePrinter<ProcessRunEntry>([&](const ProcessRunEntry& e) {
    // A run entry is counted and printed by its process rules alone.
    run.Add(e, static_cast<int>(e.ProcRules.size()));
    if (!print) return;
    PrintEntry("run-list", e, static_cast<int>(e.ProcRules.size()), options);
    PrintItems(e.ProcRules, options);
  });
  bool ok = store->EnumControlEntries(&control_printer) == 1;
  // The call stands to the left of && on purpose: with the operands swapped, an earlier failure
  // would skip this enumeration and its output.
  ok = store->EnumProtectEntries(&protect_printer) == 1 && ok;
  ok = store->EnumRunEntries(&run_printer) == 1 && ok;
  // The active rule counts are asked for only here, so a full listing does not run these extra
  // queries. Their results do not influence the return value.
  if (options.summary) {
    PrintListSummary("control list", control, store->CountControlRules(), options);
    PrintListSummary("protect list", protect, store->CountProtectRules(), options);
    PrintListSummary("run list", run, store->CountRunRules(), options);
  }
  return ok;
}

bool ReportUserRules(UserRuleStore* store, const ReportOptions& options) {
  std::FILE* out = options.out;
  const bool print = !options.summary;
  int files = 0, regs = 0, procs = 0, apis = 0;
  // The key is shown whole and also split into class and id. A target is printed as CRC:length,
  // first the long name and then the short one.
  auto file_printer = MakePrinter<FileRuleRecord>([&](const FileRuleRecord& r) {
    ++files;
    if (!print) return;
    std::fprintf(out,
                 "user-file class=%u id=%d key=0x%08" PRIX32 " process=0x%08" PRIX32 "/0x%08" PRIX32
                 " target=0x%08" PRIX32 ":%" PRIu32 "/0x%08" PRIX32 ":%" PRIu32 " dir=%u sub=%u mask=0x%08" PRIX32
                 " action=%u flag=%u\n",
                 RuleKeyClass(r.RuleKey), RuleKeyId(r.RuleKey), r.RuleKey, r.ProcessLongCrc, r.ProcessShortCrc,
                 r.TargetLongCrc, r.TargetLongLen, r.TargetShortCrc, r.TargetShortLen, r.IsDirectory, r.SubDirectory,
                 r.FileApiMark, r.Action, r.Flag);
  });
  // A registry key has one CRC:length pair, where a file target has two.
  auto reg_printer = MakePrinter<RegRuleRecord>([&](const RegRuleRecord& r) {
    ++regs;
    if (!print) return;
    std::fprintf(out,
                 "user-reg class=%u id=%d key=0x%08" PRIX32 " process=0x%08" PRIX32 "/0x%08" PRIX32
                 " regkey=0x%08" PRIX32 ":%" PRIu32 " iskey=%u subkey=%u mask=0x%08" PRIX32 " action=%u flag=%u\n",
                 RuleKeyClass(r.RuleKey), RuleKeyId(r.RuleKey), r.RuleKey, r.ProcessLongCrc, r.ProcessShortCrc,
                 r.KeyCrc, r.KeyLen, r.IsKey, r.SubKey, r.RegApiMark, r.Action, r.Flag);
  });
  // The parent program is identified by its long and short CRC, like the process itself, and
  // without lengths.
  auto proc_printer = MakePrinter<ProcRuleRecord>([&](const ProcRuleRecord& r) {
    ++procs;
    if (!print) return;
    std::fprintf(out,
                 "user-proc class=%u id=%d key=0x%08" PRIX32 " process=0x%08" PRIX32 "/0x%08" PRIX32
                 " parent=0x%08" PRIX32 "/0x%08" PRIX32 " mask=0x%08" PRIX32 " action=%u flag=%u\n",
                 RuleKeyClass(r.RuleKey), RuleKeyId(r.RuleKey), r.RuleKey, r.ProcessLongCrc, r.ProcessShortCrc,
                 r.ParentLongCrc, r.ParentShortCrc, r.ProcApiMark, r.Action, r.Flag);
  });
  auto api_printer = MakePrinter<ApiRuleRecord>([&](const ApiRuleRecord& r) {
    ++apis;
    if (!print) return;
    std::fprintf(out,
                 "user-api class=%u id=%d key=0x%08" PRIX32 " process=0x%08" PRIX32 "/0x%08" PRIX32
                 " mask=0x%08" PRIX32 " action=%u flag=%u\n",
                 RuleKeyClass(r.RuleKey), RuleKeyId(r.RuleKey), r.RuleKey, r.ProcessLongCrc, r.ProcessShortCrc,
                 r.NtApiMark, r.Action, r.Flag);
  });
  // These records have no counter and do not appear in the summary. The enumeration runs in
  // summary mode all the same, so its failure still shows in the result.
  auto crc_printer = MakePrinter<CrcPairRecord>([&](const CrcPairRecord& r) {
    if (print) std::fprintf(out, "protected-program long=0x%08" PRIX32 " short=0x%08" PRIX32 "\n", r.LongCrc, r.ShortCrc);
  });
  // Flag mask: every list's bit, so that each record shows its list's flag.
  bool ok = store->EnumUserFileRules(&file_printer, kAllLists, kAllLists) == 1;
  ok = store->EnumUserRegRules(&reg_printer, kAllLists, kAllLists) == 1 && ok;
  ok = store->EnumUserProcRules(&proc_printer, kAllLists, kAllLists) == 1 && ok;
  ok = store->EnumUserApiRules(&api_printer, kAllLists, kAllLists) == 1 && ok;
  ok = store->EnumProtectedProcessCrcs(&crc_printer) == 1 && ok;
  if (options.summary) {
    std::fprintf(out, "active user rules for the monitor: file %d, registry %d, process %d, API %d\n", files, regs,
                 procs, apis);
  }
  return ok;
}

bool ReportMailPorts(UserRuleStore* store, const ReportOptions& options) {
  // Summary mode collects the ports here, because they all go on one line that can be written only
  // after the enumeration.
  std::string summary;
  auto printer = MakePrinter<MailPortRecord>([&](const MailPortRecord& r) {
    // A protocol value that is neither of the two is not dropped; it is shown as "unknown", with
    // its number in the full listing.
    const char* protocol = r.Protocol == kMailProtocolPop3   ? "POP3"
                           : r.Protocol == kMailProtocolSmtp ? "SMTP"
                                                             : "unknown";
    if (options.summary) {
      // Port 110 with POP3 and Active 1, then port 25 with SMTP and Active 0, give "110 POP3
      // (watched), 25 SMTP (off)". The separator is left out before the first entry.
      summary += (summary.empty() ? "" : ", ") + std::to_string(r.Port) + " " + protocol +
                 (r.Active == 1 ? " (watched)" : " (off)");
    } else {
      std::fprintf(options.out, "mail-port port=%d protocol=%d(%s) active=%d\n", r.Port, r.Protocol, protocol,
                   r.Active);
    }
  });
  const bool ok = store->EnumMailPorts(&printer) == 1;
  // "none" appears when no record arrived, which includes an enumeration that failed before its
  // first one.
  if (options.summary) std::fprintf(options.out, "mail ports: %s\n", summary.empty() ? "none" : summary.c_str());
  return ok;
}

bool ReportWhiteList(UserRuleStore* store, const ReportOptions& options) {
  int modules = 0;
  // The record is a zero-terminated name, seen by the sink as its first character. The parameter
  // must stay a reference: &name then points into the whole string, while a copy would hold one
  // character without an end.
  auto name_printer = MakePrinter<char>([&](const char& name) {
    ++modules;
    if (!options.summary) std::fprintf(options.out, "white-list module=\"%s\"\n", &name);
  });
  // The CRC pairs are listed but not counted; the summary's number covers the module names.
  auto crc_printer = MakePrinter<CrcPairRecord>([&](const CrcPairRecord& r) {
    if (!options.summary) {
      std::fprintf(options.out, "white-list-crc long=0x%08" PRIX32 " short=0x%08" PRIX32 "\n", r.LongCrc, r.ShortCrc);
    }
  });
  bool ok = store->EnumWhiteListModules(0, &name_printer) == 1;
  ok = store->EnumWhiteListCrcs(&crc_printer) == 1 && ok;
  if (options.summary) std::fprintf(options.out, "white list: %d modules\n", modules);
  return ok;
}

}  // namespace kov
