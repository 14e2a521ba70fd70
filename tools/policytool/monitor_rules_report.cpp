/*
 * Prints the contents of an already opened monitor rule store as text, one line a record, or only
 * totals when a summary is asked for. For flat records, a report hands the store a printer built
 * from a lambda, which counts each record before deciding whether to print it; the trees are
 * loaded whole and walked recursively instead. A failed enumeration is remembered in the result
 * but does not stop the rest of the report. No state is kept between the reports, so they can run
 * in any order.
 */
#include "monitor_rules_report.h"

#include <cinttypes>
#include <string>

#include "record_printer.h"

namespace kov {
namespace {

// Driver ids whose process filter is looked for.
constexpr int kLastDriverId = 15;

unsigned ClassOf(RuleKey key) { return RuleKeyClass(key); }

// Totals of one record kind at one level. The class is taken from the record's own key: class 1
// raises base, and any other class raises levelled.
struct RuleCounts {
  int base = 0;
  int levelled = 0;
  void Add(RuleKey key) { (ClassOf(key) == 1 ? base : levelled)++; }
};

}  // namespace

// A version of -1 counts as failure, yet the line is still printed, so the output shows it.
bool ReportMonitorVersion(MonitorRuleStore* store, const ReportOptions& options) {
  const int version = store->GetVersion();
  std::fprintf(options.out, "VnMon.db version %d\n", version);
  return version != -1;
}

bool ReportProcessFilter(MonitorRuleStore* store, const ReportOptions& options) {
  bool ok = true;
  // Both ends are included, so drivers 0 to 15 are asked for, with counters starting again at zero
  // for each.
  for (int driver = 0; driver <= kLastDriverId; ++driver) {
    int names = 0, as_given = 0;
    auto printer = MakePrinter<ProcessFilterRecord>([&](const ProcessFilterRecord& r) {
      ++names;
      // Counts records that carry only the DOS CRC. For example, long=0, short=0, dos=0x1234
      // counts, while the same record with a nonzero short CRC does not.
      if (r.LongCrc == 0 && r.ShortCrc == 0 && r.DosCrc != 0) ++as_given;
      if (!options.summary) {
        std::fprintf(options.out, "filter driver=%d long=0x%08" PRIX32 " short=0x%08" PRIX32 " dos=0x%08" PRIX32 "\n",
                     driver, r.LongCrc, r.ShortCrc, r.DosCrc);
      }
    });
    // The call stands before "&& ok" so that it runs even after a failure: if driver 3 fails,
    // drivers 4 to 15 are still listed and the result stays false.
    ok = store->EnumProcessFilter(driver, &printer) == 1 && ok;
    // A driver without records gets no summary line.
    if (options.summary && names > 0) {
      std::fprintf(options.out, "process filter of driver %d: %d programs (%d of them matched by name as given)\n",
                   driver, names, as_given);
    }
  }
  return ok;
}

bool ReportMonitorRules(MonitorRuleStore* store, const ReportOptions& options) {
  bool ok = true;
  std::FILE* out = options.out;
  const bool print = !options.summary;
  // The last level is included too; when both bounds are equal, the loop runs once.
  for (int level = options.first_level; level <= options.last_level; ++level) {
    // Declared outside the class loop, so the counts of both classes add up before the level's
    // summary is printed.
    RuleCounts files, regs, procs, apis;
    // One class at a time, so that every record line names its class.
    for (std::uint32_t rule_class : {kBaseRules, kLevelledRules}) {
      // The four printers capture the counters and the level by reference, so they are used only
      // within this pass. The level printed is the one asked for, whereas class and id are decoded
      // from the record's key.
      auto file_printer = MakePrinter<FileRuleRecord>([&](const FileRuleRecord& r) {
        files.Add(r.RuleKey);
        if (!print) return;
        std::fprintf(out,
                     "file level=%d class=%u id=%d key=0x%08" PRIX32 " process=0x%08" PRIX32 "/0x%08" PRIX32
                     " target=0x%08" PRIX32 ":%" PRIu32 "/0x%08" PRIX32 ":%" PRIu32
                     " dir=%u sub=%u mask=0x%08" PRIX32 " action=%u flag=%u\n",
                     level, ClassOf(r.RuleKey), RuleKeyId(r.RuleKey), r.RuleKey, r.ProcessLongCrc, r.ProcessShortCrc,
                     r.TargetLongCrc, r.TargetLongLen, r.TargetShortCrc, r.TargetShortLen, r.IsDirectory,
                     r.SubDirectory, r.FileApiMark, r.Action, r.Flag);
      });
      auto reg_printer = MakePrinter<RegRuleRecord>([&](const RegRuleRecord& r) {
        regs.Add(r.RuleKey);
        if (!print) return;
        std::fprintf(out,
                     "reg level=%d class=%u id=%d key=0x%08" PRIX32 " process=0x%08" PRIX32 "/0x%08" PRIX32
                     " regkey=0x%08" PRIX32 ":%" PRIu32 " iskey=%u subkey=%u mask=0x%08" PRIX32
                     " action=%u flag=%u\n",
                     level, ClassOf(r.RuleKey), RuleKeyId(r.RuleKey), r.RuleKey, r.ProcessLongCrc, r.ProcessShortCrc,
                     r.KeyCrc, r.KeyLen, r.IsKey, r.SubKey, r.RegApiMark, r.Action, r.Flag);
      });
      auto proc_printer = MakePrinter<ProcRuleRecord>([&](const ProcRuleRecord& r) {
        procs.Add(r.RuleKey);
        if (!print) return;
        std::fprintf(out,
                     "proc level=%d class=%u id=%d key=0x%08" PRIX32 " process=0x%08" PRIX32 "/0x%08" PRIX32
                     " parent=0x%08" PRIX32 "/0x%08" PRIX32 " mask=0x%08" PRIX32 " action=%u flag=%u\n",
                     level, ClassOf(r.RuleKey), RuleKeyId(r.RuleKey), r.RuleKey, r.ProcessLongCrc, r.ProcessShortCrc,
                     r.ParentLongCrc, r.ParentShortCrc, r.ProcApiMark, r.Action, r.Flag);
      });
      auto api_printer = MakePrinter<ApiRuleRecord>([&](const ApiRuleRecord& r) {
        apis.Add(r.RuleKey);
        if (!print) return;
        std::fprintf(out,
                     "api level=%d class=%u id=%d key=0x%08" PRIX32 " process=0x%08" PRIX32 "/0x%08" PRIX32
                     " mask=0x%08" PRIX32 " action=%u flag=%u\n",
                     level, ClassOf(r.RuleKey), RuleKeyId(r.RuleKey), r.RuleKey, r.ProcessLongCrc, r.ProcessShortCrc,
                     r.NtApiMark, r.Action, r.Flag);
      });
      // Flag mask 3: every record carries its class's bit.
      ok = store->EnumFileRules(&file_printer, rule_class, 3, level) == 1 && ok;
      // As above, each enumeration runs whatever the earlier ones returned.
      ok = store->EnumRegRules(&reg_printer, rule_class, 3, level) == 1 && ok;
      ok = store->EnumProcRules(&proc_printer, rule_class, 3, level) == 1 && ok;
      ok = store->EnumApiRules(&api_printer, rule_class, 3, level) == 1 && ok;
    }
    // Two file records of class 1 and five of another class, for instance, appear as "file 2+5".
    if (options.summary) {
      std::fprintf(out,
                   "rules at level %d%s: file %d+%d, registry %d+%d, process %d+%d, API %d+%d (base+levelled)\n",
                   level, level == kUserDefinedLevel ? " (user-defined)" : "", files.base, files.levelled, regs.base,
                   regs.levelled, procs.base, procs.levelled, apis.base, apis.levelled);
    }
  }
  return ok;
}

namespace {

// Changed is raised for leaves only, so it never exceeds leaves.
struct TreeCounts {
  int inner = 0;
  int leaves = 0;
  int changed = 0;
};

// Prints each child before its own children, so a parent's line precedes those below it. The node
// passed in is neither printed nor counted; callers start with the root at depth 1, which makes
// depth 1 the root's direct children. The counters are added to, not reset, so they must start at
// zero.
void WalkTree(const TreeNode& node, const char* side, int depth, const ReportOptions& options, TreeCounts* counts) {
  for (const TreeNode& child : node.Children) {
    if (child.IsLeaf) {
      ++counts->leaves;
      if (child.Changed) ++counts->changed;
    } else {
      ++counts->inner;
    }
    if (!options.summary) {
      std::fprintf(options.out,
                   "tree %s depth=%d node=%d parent=%d leaf=%d kind=%d name=%d rule=%d rulename=%d ruledesc=%d "
                   "active=%d action=%d changed=%d\n",
                   side, depth, child.TreeID, node.TreeID, child.IsLeaf, child.Kind, child.NodeNameID, child.RuleID,
                   child.RuleNameID, child.RuleDescription, child.Active, child.Action, child.Changed);
    }
    // Leaves are descended into as well; one without children simply ends the recursion.
    WalkTree(child, side, depth + 1, options, counts);
  }
}

}  // namespace

bool ReportTrees(MonitorRuleStore* store, const ReportOptions& options) {
  TreeNode left, right;  // roots: TreeID 0
  // Only the right tree is loaded for a level; the left one takes none.
  store->LoadLeftTree(&left);
  store->LoadRightTree(&right, options.tree_level);
  TreeCounts left_counts, right_counts;
  WalkTree(left, "left", 1, options, &left_counts);
  const std::string right_side = "right(level " + std::to_string(options.tree_level) + ")";
  WalkTree(right, right_side.c_str(), 1, options, &right_counts);
  if (options.summary) {
    std::fprintf(options.out, "left tree: %d inner nodes, %d leaves\n", left_counts.inner, left_counts.leaves);
    std::fprintf(options.out, "right tree at level %d: %d inner nodes, %d leaves, %d differ from the user's choice\n",
                 options.tree_level, right_counts.inner, right_counts.leaves, right_counts.changed);
  }
  // The tree loads report nothing; an empty tree is what a failure looks like.
  return !left.Children.empty() && !right.Children.empty();
}

bool ReportActionRecords(MonitorRuleStore* store, const ReportOptions& options) {
  // Items are summed over all records: two records with 1 and 3 items give "2 with 4 items".
  int records = 0, items = 0;
  auto printer = MakePrinter<ActionRecordEntry>([&](const ActionRecordEntry& r) {
    ++records;
    items += static_cast<int>(r.Items.size());
    if (options.summary) return;
    // The number of items varies, so the line is collected in a string and written in one call.
    std::string line = "action desc=" + std::to_string(r.RecordDesc) + " deepscan=" + std::to_string(r.DeepScan) +
                       " items=" + std::to_string(r.Items.size());
    for (const ActionItemEntry& item : r.Items) {
      line += " [id=" + std::to_string(item.ActionID) + " match=" + std::to_string(item.MatchType) + " param=\"" +
              item.Prarm + "\"]";
    }
    std::fprintf(options.out, "%s\n", line.c_str());
  });
  // The totals are read only after the enumeration has returned.
  const bool ok = store->EnumActionRecords(&printer) == 1;
  if (options.summary) std::fprintf(options.out, "action records: %d with %d items\n", records, items);
  return ok;
}

}  // namespace kov
