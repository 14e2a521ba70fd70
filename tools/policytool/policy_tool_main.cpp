// KovPolicyTool.exe: prints the rules of the installed rule databases, one
// record a line, as the behaviour monitor would receive them from
// KovPolicy.dll; or, with --summary, only what there is.
//
//   KovPolicyTool.exe [--summary] [--level N] [--tree-level N] [section...]
//   sections: filter rules trees actions entries userrules ports whitelist
//             (all of them when none is named)
//
// Exit code: 0 when every operation succeeded, 1 when the library or a
// database could not be used or an operation failed, 2 for a bad command line.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "kov/paths.h"
#include "monitor_rules_report.h"
#include "policy_library.h"
#include "user_rules_report.h"

namespace {

const char* const kSections[] = {"filter", "rules", "trees", "actions", "entries", "userrules", "ports", "whitelist"};

void PrintUsage() {
  std::fprintf(stderr,
               "usage: KovPolicyTool [--summary] [--level 0-4] [--tree-level 0-4] [section...]\n"
               "sections: filter rules trees actions entries userrules ports whitelist (default: all)\n"
               "--level: the security level of the rule records (default: every level, 4 is user-defined)\n"
               "--tree-level: the level at which the right tree is loaded (default 4)\n");
}

bool ParseLevel(const char* text, int* level) {
  if (!text) return false;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 4) return false;
  *level = static_cast<int>(value);
  return true;
}

// The files the store would open. Opening a missing database creates an empty
// one, so the tool looks first and leaves a missing file missing.
std::string MonitorDatabasePath() {
  char folder[MAX_PATH] = {};
  kov::GetInstallPath("Kov", folder, sizeof(folder));
  return std::string(folder) + "\\VnMon.db";
}

std::string UserDatabasePath() {
  char folder[MAX_PATH] = {};
  kov::GetDataPath(sizeof(folder), "Kov", folder);
  return std::string(folder) + "VnUser.db";
}

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsSection(const std::string& name) {
  for (const char* section : kSections) {
    if (name == section) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  kov::ReportOptions options;
  std::set<std::string> sections;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--summary") {
      options.summary = true;
    } else if (arg == "--level" && i + 1 < argc && ParseLevel(argv[i + 1], &options.first_level)) {
      options.last_level = options.first_level;
      ++i;
    } else if (arg == "--tree-level" && i + 1 < argc && ParseLevel(argv[i + 1], &options.tree_level)) {
      ++i;
    } else if (IsSection(arg)) {
      sections.insert(arg);
    } else {
      PrintUsage();
      return 2;
    }
  }
  auto wanted = [&](const char* section) { return sections.empty() || sections.count(section) != 0; };

  kov::PolicyLibrary library;
  if (!library.Loaded()) {
    std::fprintf(stderr, "KovPolicyTool: cannot load KovPolicy.dll or find CreateKovPolicyInterface (error %lu)\n",
                 GetLastError());
    return 1;
  }
  bool ok = true;
  if (wanted("filter") || wanted("rules") || wanted("trees") || wanted("actions")) {
    const std::string path = MonitorDatabasePath();
    kov::MonitorStorePtr monitor = FileExists(path) ? library.OpenMonitorStore() : nullptr;
    if (!monitor) {
      std::fprintf(stderr, "KovPolicyTool: cannot open the monitor rule database %s\n", path.c_str());
      ok = false;
    } else {
      ok = kov::ReportMonitorVersion(monitor.get(), options) && ok;
      if (wanted("filter")) ok = kov::ReportProcessFilter(monitor.get(), options) && ok;
      if (wanted("rules")) ok = kov::ReportMonitorRules(monitor.get(), options) && ok;
      if (wanted("trees")) ok = kov::ReportTrees(monitor.get(), options) && ok;
      if (wanted("actions")) ok = kov::ReportActionRecords(monitor.get(), options) && ok;
    }
  }
  if (wanted("entries") || wanted("userrules") || wanted("ports") || wanted("whitelist")) {
    const std::string path = UserDatabasePath();
    kov::UserStorePtr user = FileExists(path) ? library.OpenUserStore() : nullptr;
    if (!user) {
      std::fprintf(stderr, "KovPolicyTool: cannot open the user rule database %s\n", path.c_str());
      ok = false;
    } else {
      ok = kov::ReportUserVersion(user.get(), options) && ok;
      if (wanted("entries")) ok = kov::ReportUserEntries(user.get(), options) && ok;
      if (wanted("userrules")) ok = kov::ReportUserRules(user.get(), options) && ok;
      if (wanted("ports")) ok = kov::ReportMailPorts(user.get(), options) && ok;
      if (wanted("whitelist")) ok = kov::ReportWhiteList(user.get(), options) && ok;
    }
  }
  std::fflush(options.out);
  if (!ok) std::fprintf(stderr, "KovPolicyTool: some of the rule store's operations failed\n");
  return ok ? 0 : 1;
}
