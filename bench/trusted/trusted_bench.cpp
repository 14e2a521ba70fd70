// Two measurements of the trusted-software library, each against a bare loop
// doing the same system work, in one run:
//  1. Loading and detecting the shipped catalogue (InitOrgTable): the
//     process's first load, the loads of new lists after it and loads of the
//     same list again, with the time of each step, against a loop of the same
//     INI, registry and file checks.
//  2. Update (automatic) of twenty installed programs against twenty
//     ApplyProtectEntry calls of the same entries through KovPolicy.dll.
// Usage: trusted_bench [rounds (20)]
#include <sqlite3.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "act_def_list.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"
#include "rule_schema_sql.h"
#include "kov_test/registry_keys.h"

namespace {

double Now() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder = path;
  return folder.substr(0, folder.rfind('\\'));
}

// A fresh database; false when the old one could not be removed (still open).
bool MakeUserDatabase(const std::string& path) {
  if (!DeleteFileA(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  bool ok = sqlite3_exec(db, kov::kVnUserSchemaSql, nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The machine's load average, as Linux tells it, when the file is reachable.
std::string LoadAverage() {
  char text[64] = {};
  kov::ScopedFile file(
      CreateFileA("Z:\\proc\\loadavg", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  DWORD read = 0;
  if (!file || !ReadFile(file.Get(), text, sizeof(text) - 1, &read, nullptr)) return "unknown";
  std::string load(text, read);
  size_t cut = 0;
  for (int i = 0; i < 3 && cut != std::string::npos; ++i) cut = load.find(' ', cut + 1);
  return load.substr(0, cut);
}

// The registry views detection searches, in its order.
std::vector<REGSAM> Views() {
#if defined(_WIN64)
  return {KEY_WOW64_64KEY, KEY_WOW64_32KEY};
#else
  BOOL wow64 = FALSE;
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, BOOL*);
  auto is_wow64 = reinterpret_cast<IsWow64ProcessFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
  if (is_wow64 && is_wow64(GetCurrentProcess(), &wow64) && wow64) return {KEY_WOW64_64KEY, KEY_WOW64_32KEY};
  return {0};
#endif
}

struct BareResult {
  int folders = 0;   // software whose install folder exists
  int programs = 0;  // program files found under those folders
};

// The system work detection has to do, without the library: the user's
// folder choices (one INI section), the registry value of every software in
// each view until one has it, the folder's existence, and each program file
// under a folder that exists.
BareResult BareDetection(const kov::trust::CActDefList& list) {
  BareResult result;
  static const std::vector<REGSAM> views = Views();
  std::vector<char> chosen(32768);
  GetPrivateProfileSectionA("SOFTID", chosen.data(), static_cast<DWORD>(chosen.size()),
                            list.Folders().user_ini.c_str());
  for (const auto& soft : list.Software()) {
    char value[MAX_PATH + 1] = {};
    bool read = false;
    for (REGSAM view : views) {
      kov::ScopedKey key;
      if (!soft.RootKey || RegOpenKeyExA(soft.RootKey, soft.SubKey.c_str(), 0, KEY_READ | view,
                                         key.Receive()) != ERROR_SUCCESS)
        continue;
      DWORD size = MAX_PATH;
      if (RegQueryValueExA(key.Get(), soft.ValueName.c_str(), nullptr, nullptr,
                           reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS) {
        read = true;
        break;
      }
    }
    if (!read) continue;
    std::string folder;
    for (const char* c = value; *c; ++c)
      if (*c != '"') folder += *c;
    if (soft.IsPath == 0) {
      const size_t slash = folder.rfind('\\');
      folder.resize(slash == std::string::npos ? 0 : slash);
    }
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (folder.empty() || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      continue;
    ++result.folders;
    for (const auto& program : soft.Programs) {
      const std::string path = program.ExpendPath.empty()
                                   ? folder + program.ExeFileName
                                   : folder + program.ExpendPath + "\\" + program.ExeFileName;
      WIN32_FIND_DATAA data;
      kov::ScopedFind find(FindFirstFileA(path.c_str(), &data));
      result.programs += find ? 1 : 0;
    }
  }
  return result;
}

// Medians of the steps of InitOrgTable, over several loads.
struct StepTimes {
  std::vector<double> total, bind, catalogue, folders, programs;

  void Add(double milliseconds, const kov::trust::LoadTimes& times) {
    total.push_back(milliseconds);
    bind.push_back(times.Bind);
    catalogue.push_back(times.Catalogue);
    folders.push_back(times.Folders);
    programs.push_back(times.Programs);
  }
  void Print(const char* what) const {
    std::printf(
        "  %s: %.2f ms (rule store %.2f ms, catalogue %.2f ms, install folders %.2f ms, programs %.2f ms)\n",
        what, Median(total), Median(bind), Median(catalogue), Median(folders), Median(programs));
  }
};

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
  if (rounds <= 0) rounds = 20;
  kov_test::ProductFolders product;
  std::string data = product.DataDir() + "\\";
  std::string db = product.DataFile("VnUser.db");
  if (!MakeUserDatabase(db)) {
    std::printf("cannot make %s\n", db.c_str());
    return 1;
  }

  // 1. The shipped catalogue. The first list of the process loads the rule
  //    store and reader libraries and parses the catalogue; later new lists
  //    (the dialog shown again, the service's next update) find the parse
  //    kept; a list loaded again (a second Init) keeps its rule store too.
  std::printf("load average %s\n", LoadAverage().c_str());
  auto shipped = kov::trust::TrustFolders::In(ProgramFolder(), data);
  StepTimes first, fresh_lists, again;
  int count = 0;
  for (int i = 0; i <= rounds; ++i) {
    kov::trust::CActDefList fresh(shipped);
    const double start = Now();
    count = fresh.InitOrgTable(1);
    const double took = (Now() - start) * 1000;
    if (fresh.LastLoadTimes().Parsed != (i == 0)) {
      std::printf("list %d: the catalogue was %s\n", i, i == 0 ? "not parsed" : "parsed again");
      return 1;
    }
    (i == 0 ? first : fresh_lists).Add(took, fresh.LastLoadTimes());
  }
  // The same in a host that holds KovPolicy.dll itself, as the settings panel
  // does while it is shown.
  StepTimes held_lists;
  {
    kov::ScopedLibrary held(LoadLibraryA((ProgramFolder() + "\\KovPolicy.dll").c_str()));
    for (int i = 0; i < rounds; ++i) {
      kov::trust::CActDefList fresh(shipped);
      const double start = Now();
      fresh.InitOrgTable(1);
      held_lists.Add((Now() - start) * 1000, fresh.LastLoadTimes());
    }
  }
  kov::trust::CActDefList list(shipped);
  list.InitOrgTable(1);
  for (int i = 0; i < rounds; ++i) {
    const double start = Now();
    count = list.InitOrgTable(1);
    again.Add((Now() - start) * 1000, list.LastLoadTimes());
  }
  std::vector<double> bare_times;
  BareResult bare;
  for (int i = 0; i < rounds; ++i) {
    const double start = Now();
    bare = BareDetection(list);
    bare_times.push_back((Now() - start) * 1000);
  }
  // Both sides must have found the same folders and program files.
  int with_folder = 0, existing = 0, programs = 0;
  for (const auto& soft : list.Software()) {
    with_folder += soft.InstallDir.empty() ? 0 : 1;
    programs += static_cast<int>(soft.Programs.size());
    for (const auto& program : soft.Programs) existing += program.Exists;
  }
  if (count <= 0 || bare.folders != with_folder || bare.programs != existing) {
    std::printf(
        "detection: the two sides disagree (%d software; library: %d folders, %d programs; bare loop: %d "
        "folders, %d programs)\n",
        count, with_folder, existing, bare.folders, bare.programs);
    return 1;
  }
  std::printf(
      "detection of %d catalogued software, %d programs (%d folders and %d programs found by both sides), "
      "medians of %d rounds:\n",
      count, programs, with_folder, existing, rounds);
  first.Print("InitOrgTable, the process's first list (one round)");
  fresh_lists.Print("InitOrgTable, a new list");
  held_lists.Print("InitOrgTable, a new list in a host that holds KovPolicy.dll");
  again.Print("InitOrgTable, the same list again");
  std::printf("  bare INI, registry and file checks: %.2f ms\n", Median(bare_times));
  list.Uninit();

  // 2. Twenty installed programs, automatic Update.
  kov_test::TempDir host;
  std::string support;
  for (int i = 0; i < 20; ++i) {
    std::string name = "App" + std::to_string(i);
    std::string folder = host.File(name) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    kov::ScopedFile(
        CreateFileA((folder + "app.exe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    std::string key = "Software\\KovTrustBench\\" + name;
    kov_test::SetRegistryText(HKEY_CURRENT_USER, key.c_str(), "Path", folder);
    support += "<S SoftName=\"" + name + "\" RootKey=\"HKEY_CURRENT_USER\" SubKey=\"" + key +
               "\" ValueName=\"Path\" IsPath=\"1\" SoftId=\"" + std::to_string(i + 1) +
               "\" KindId=\"1\"><EXELIST><E ExpendPath=\"\" ExeFileName=\"app.exe\"><RULELIST>"
               "<R UserActive=\"1\" UserAction=\"2\" RuleName=\"a\" RuleDesc=\"a\" RuleMark=\"1\"/>"
               "<R UserActive=\"1\" UserAction=\"2\" RuleName=\"b\" RuleDesc=\"b\" RuleMark=\"2\"/>"
               "<R UserActive=\"1\" UserAction=\"2\" RuleName=\"c\" RuleDesc=\"c\" RuleMark=\"4\"/>"
               "</RULELIST></E></EXELIST></S>";
  }
  std::string xml =
      "<SOFTLIST><XmlInfo VersionNo=\"1\"/><SOFTKIND><K Id=\"1\" KindName=\"Bench\"/></SOFTKIND>"
      "<SUPPORT>" +
      support + "</SUPPORT><UNSUPPORT/></SOFTLIST>";
  {
    kov::ScopedFile file(CreateFileA(host.File("KnownApps.xml").c_str(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    WriteFile(file.Get(), xml.data(), static_cast<DWORD>(xml.size()), &written, nullptr);
  }
  auto folders = kov::trust::TrustFolders::In(host.Path(), data);
  folders.xml_reader = ProgramFolder() + "\\VNXML.DLL";
  folders.host_folder = ProgramFolder();
  double update_time = 0, bare_time = 0, start = 0;
  kov::ScopedLibrary policy(LoadLibraryA("KovPolicy.dll"));
  auto create = reinterpret_cast<kov::CreateKovPolicyInterfaceProc>(
      reinterpret_cast<void*>(GetProcAddress(policy.Get(), "CreateKovPolicyInterface")));
  if (!create) {
    std::printf("KovPolicy.dll is missing\n");
    return 1;
  }
  // The programs stored now, as KovPolicy.dll reads them back.
  auto stored = [&] {
    kov::RecordList<kov::ProcessProtectEntry> entries;
    auto* store = static_cast<kov::UserRuleStore*>(create(kov::kUserRuleStoreType));
    if (store->OpenDatabase()) store->EnumProtectEntries(&entries);
    store->CloseDatabase();
    store->Release();
    size_t rules = 0;
    for (const auto& entry : entries) rules += entry.ApiRules.size() == 3 ? 1 : 0;
    return rules;
  };
  for (int i = 0; i < rounds; ++i) {
    // Each side starts from a fresh database and must have written all twenty.
    std::vector<kov::ProcessProtectEntry> entries;
    {
      if (!MakeUserDatabase(db)) return 1;
      kov::trust::CActDefList twenty(folders);
      if (twenty.InitOrgTable(1) != 20) return 1;
      twenty.CheckProtected();
      start = Now();
      const int written = twenty.Update(1);
      update_time += Now() - start;
      for (const auto& soft : twenty.Software()) entries.push_back(soft.Programs[0].Entry);
      twenty.Uninit();
      if (written != 1 || stored() != 20) {
        std::printf("round %d: Update wrote %u of 20 programs\n", i, static_cast<unsigned>(stored()));
        return 1;
      }
    }

    if (!MakeUserDatabase(db)) return 1;
    auto* store = static_cast<kov::UserRuleStore*>(create(kov::kUserRuleStoreType));
    store->OpenDatabase();
    int applied = 0;
    start = Now();
    for (kov::ProcessProtectEntry& entry : entries) {
      entry.Op = kov::kOpInsert;
      for (auto& rule : entry.ApiRules) rule.Op = kov::kOpInsert;
      applied += store->ApplyProtectEntry(&entry);
    }
    bare_time += Now() - start;
    store->CloseDatabase();
    store->Release();
    if (applied != 20 || stored() != 20) {
      std::printf("round %d: the bare loop wrote %u of 20 programs\n", i, static_cast<unsigned>(stored()));
      return 1;
    }
  }
  std::printf(
      "automatic Update of 20 programs (3 rules each, hub message included): %.2f ms, "
      "bare ApplyProtectEntry loop %.2f ms\n",
      update_time / rounds * 1000, bare_time / rounds * 1000);
  kov_test::DeleteRegistryTree(HKEY_CURRENT_USER, "Software\\KovTrustBench");
  return 0;
}
