// Two measurements of the trusted-software library, each against a bare loop
// doing the same system work, in one run:
//  1. Loading and detecting the shipped catalogue (InitOrgTable) against a
//     loop of the same registry reads and file checks per software and program.
//  2. Update (automatic) of twenty installed programs against twenty
//     ApplyProtectEntry calls of the same entries through KovPolicy.dll.
// Usage: trusted_bench [rounds (20)]
#include <sqlite3.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "act_def_list.h"
#include "install_detection.h"
#include "kov/debug_log.h"
#include "kov/win_handles.h"
#include "kov/xml_tree.h"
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

// The same registry read and file checks as detection, without the library.
int BareDetection(const kov::trust::CActDefList& list) {
  int found = 0;
  for (const auto& soft : list.Software()) {
    kov::ScopedKey key;
    char value[MAX_PATH + 1] = {};
    DWORD size = MAX_PATH;
    if (soft.RootKey &&
        RegOpenKeyExA(soft.RootKey, soft.SubKey.c_str(), 0, KEY_READ, key.Receive()) == ERROR_SUCCESS)
      RegQueryValueExA(key.Get(), soft.ValueName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(value),
                       &size);
    GetFileAttributesA(soft.InstallDir.c_str());
    for (const auto& program : soft.Programs) {
      WIN32_FIND_DATAA data;
      kov::ScopedFind find(FindFirstFileA(program.FullPath.c_str(), &data));
      found += find ? 1 : 0;
    }
  }
  return found;
}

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

  // 1. The shipped catalogue.
  auto shipped = kov::trust::TrustFolders::In(ProgramFolder(), data);
  kov::trust::CActDefList list(shipped);
  double start = Now();
  int count = 0;
  for (int i = 0; i < rounds; ++i) count = list.InitOrgTable(1);
  double library = (Now() - start) / rounds;
  int existing = 0;
  for (const auto& soft : list.Software())
    for (const auto& program : soft.Programs) existing += program.Exists;
  start = Now();
  int found = 0;
  for (int i = 0; i < rounds; ++i) found = BareDetection(list);
  double bare = (Now() - start) / rounds;
  if (count <= 0 || found != existing) {
    std::printf("detection: the two sides disagree (%d software, %d programs found, %d by the bare loop)\n",
                count, existing, found);
    return 1;
  }
  std::printf(
      "detection of %d catalogued software (%d programs found): InitOrgTable %.2f ms, bare registry and file "
      "loop %.2f ms\n",
      count, existing, library * 1000, bare * 1000);

  // Where InitOrgTable's time goes, step by step over the same catalogue.
  {
    auto time = [&](auto&& step) {
      double begin = Now();
      for (int i = 0; i < rounds; ++i) step();
      return (Now() - begin) / rounds * 1000;
    };
    int programs = 0;
    for (const auto& soft : list.Software()) programs += static_cast<int>(soft.Programs.size());
    const double bind = time([] {
      kov::trust::ProtectStore store;
      store.Bind();
    });
    const double xml = time([&] {
      kov::ScopedLibrary reader(LoadLibraryA(shipped.xml_reader.c_str()));
      auto get = reinterpret_cast<kov::XmlGetDLLObjectFn>(
          reinterpret_cast<void*>(GetProcAddress(reader.Get(), "GetDLLObject")));
      kov::XMLTree* tree = get ? get(kov::kXmlTreeObject) : nullptr;
      if (tree) {
        tree->LoadFile(shipped.catalogue.c_str());
        tree->Release();
      }
    });
    const double folders = time([&] {
      for (const auto& soft : list.Software()) {
        kov::trust::SoftItem copy;
        copy.RootKey = soft.RootKey;
        copy.SubKey = soft.SubKey;
        copy.ValueName = soft.ValueName;
        copy.IsPath = soft.IsPath;
        copy.SoftId = soft.SoftId;
        copy.KindId = soft.KindId;
        kov::trust::DetectInstallFolder(&copy, shipped.user_ini);
      }
    });
    const double program_detection = time([&] {
      for (const auto& soft : list.Software())
        for (const auto& program : soft.Programs) {
          kov::trust::ExeItem copy;
          copy.ExpendPath = program.ExpendPath;
          copy.ExeFileName = program.ExeFileName;
          kov::trust::DetectProgram(&copy, soft.InstallDir);
        }
    });
    const double log = time([&] {
      for (int i = 0; i < programs; ++i) kov::LogPrintLevel(kov::kLogAction, "One ProcessName = %s", "x");
    });
    std::printf(
        "  of which: rule store binding %.2f ms, catalogue read %.2f ms, install folders %.2f ms, "
        "%d programs %.2f ms, their log lines %.2f ms\n",
        bind, xml, folders, programs, program_detection, log);
  }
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
  double update_time = 0, bare_time = 0;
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
