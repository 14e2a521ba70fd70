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

bool MakeUserDatabase(const std::string& path) {
  DeleteFileA(path.c_str());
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
  start = Now();
  for (int i = 0; i < rounds; ++i) BareDetection(list);
  double bare = (Now() - start) / rounds;
  std::printf(
      "detection of %d catalogued software: InitOrgTable %.2f ms, bare registry and file loop %.2f ms\n",
      count, library * 1000, bare * 1000);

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
  for (int i = 0; i < rounds; ++i) {
    MakeUserDatabase(db);
    kov::trust::CActDefList twenty(folders);
    twenty.InitOrgTable(1);
    twenty.CheckProtected();
    start = Now();
    twenty.Update(1);
    update_time += Now() - start;

    MakeUserDatabase(db);
    kov::ScopedLibrary policy(LoadLibraryA("KovPolicy.dll"));
    auto create = reinterpret_cast<kov::CreateKovPolicyInterfaceProc>(
        reinterpret_cast<void*>(GetProcAddress(policy.Get(), "CreateKovPolicyInterface")));
    auto* store = static_cast<kov::UserRuleStore*>(create(kov::kUserRuleStoreType));
    store->OpenDatabase();
    start = Now();
    for (const auto& soft : twenty.Software()) {
      kov::ProcessProtectEntry entry = soft.Programs[0].Entry;
      entry.Op = kov::kOpInsert;
      store->ApplyProtectEntry(&entry);
    }
    bare_time += Now() - start;
    store->CloseDatabase();
    store->Release();
  }
  std::printf(
      "automatic Update of 20 programs (3 rules each, hub message included): %.2f ms, "
      "bare ApplyProtectEntry loop %.2f ms\n",
      update_time / rounds * 1000, bare_time / rounds * 1000);
  kov_test::DeleteRegistryTree(HKEY_CURRENT_USER, "Software\\KovTrustBench");
  return 0;
}
