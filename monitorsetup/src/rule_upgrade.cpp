#include "rule_upgrade.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kov/debug_log.h"
#include "kov/paths.h"
#include "kov/policy_common.h"
#include "kov/win_handles.h"

namespace kov {
namespace {

constexpr char kRuleStoreLibrary[] = "kovpolicy.dll";
constexpr char kRuleStoreExport[] = "CreateKovPolicyInterface";
constexpr int kStatementBuffer = 512;  // statements longer than 511 characters are cut

std::string Upper(std::string text) {
  if (!text.empty()) ::CharUpperBuffA(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

// The section names of an INI file, upper-cased (INI names ignore case).
std::set<std::string> ReadSectionNames(const char* path) {
  std::set<std::string> names;
  for (DWORD size = 4096; size <= (16u << 20); size *= 4) {
    std::vector<char> buffer(size);
    const DWORD length = ::GetPrivateProfileSectionNamesA(buffer.data(), size, path);
    if (length + 2 >= size) continue;  // cut: try a larger buffer
    for (const char* name = buffer.data(); *name; name += std::strlen(name) + 1) names.insert(Upper(name));
    break;
  }
  return names;
}

// A decimal integer value (0 when missing or not a number), clamped to the
// range of a 32-bit int.
int ReadIniInteger(const char* path, const char* section, const char* key) {
  char text[64] = {};
  ::GetPrivateProfileStringA(section, key, "", text, sizeof(text), path);
  long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return static_cast<int>(value);
}

// Reads the statements of one version; false when the section is damaged.
bool ReadVersionStatements(const char* path, const char* section, StringList* statements) {
  const int count = ReadIniInteger(path, section, "ListCount");
  if (count < 0 || count > kMaxStatementsPerVersion) {
    LogPrint("ApplyUpgradeFile %s: [%s] ListCount = %d refused", path, section, count);
    return false;
  }
  for (int i = 0; i < count; ++i) {
    char key[32];
    std::snprintf(key, sizeof(key), "List%d", i);
    char statement[kStatementBuffer] = {};
    ::GetPrivateProfileStringA(section, key, "", statement, sizeof(statement), path);
    statements->Add(statement);  // a missing key is an empty statement, which does nothing
  }
  return true;
}

bool IsFile(const char* path) {
  const DWORD attributes = ::GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void ApplyUpgradeFileFromFolder(CreateKovPolicyInterfaceProc create, const char* folder, const char* file,
                                int store_type) {
  char path[MAX_PATH] = {};
  std::snprintf(path, sizeof(path), "%s\\%s", folder, file);
  RuleStore* store = create(store_type);
  ApplyUpgradeFile(path, store);
  if (store) store->Release();
}

}  // namespace

int ApplyUpgradeFile(const char* path, RuleStore* store) {
  if (!path || !IsFile(path) || !store || !store->OpenDatabase()) return 1;
  // A failed read (-1) is larger than any version as an unsigned number, so
  // nothing is applied to a database whose version is unknown.
  const std::uint32_t current = static_cast<std::uint32_t>(store->GetVersion());
  const int last = ReadIniInteger(path, "INFO", "LastVer");
  const std::uint32_t last_version = last > 0 ? static_cast<std::uint32_t>(last) : 0;
  const std::set<std::string> sections = ReadSectionNames(path);

  for (std::uint64_t version = std::uint64_t{current} + 1; version - 1 < last_version; ++version) {
    char section[32];
    std::snprintf(section, sizeof(section), "Ver%u", static_cast<unsigned>(version));
    // A version the file does not describe ends the upgrade: applying it
    // would only move the version number.
    if (!sections.count(Upper(section))) {
      LogPrint("ApplyUpgradeFile %s: no section [%s], upgrade stopped", path, section);
      break;
    }
    StringList statements;
    if (!ReadVersionStatements(path, section, &statements)) break;
    if (!store->SetVersion(static_cast<int>(version), 0, &statements)) break;
  }
  store->CloseDatabase();
  return 1;
}

void UpgradeRuleDatabases(const char* monitor_folder) {
  ScopedLibrary library(::LoadLibraryA(kRuleStoreLibrary));
  if (!library) return;
  auto create = reinterpret_cast<CreateKovPolicyInterfaceProc>(
      reinterpret_cast<void*>(::GetProcAddress(library.Get(), kRuleStoreExport)));
  if (!create) return;
  ApplyUpgradeFileFromFolder(create, monitor_folder, "UpVnMon.dat", kMonitorRuleStoreType);
  ApplyUpgradeFileFromFolder(create, monitor_folder, "UpVnUser.dat", kUserRuleStoreType);
}

void RestoreRuleDatabases(const char* monitor_folder) {
  // Without a registered folder the copy would land in the current folder or
  // the root of the drive: it is skipped.
  char install[MAX_PATH] = {};
  if (GetInstallPath("Kov", install, sizeof(install))) {
    const std::string shipped = std::string(monitor_folder) + "\\VnMon.db1";
    const std::string live = std::string(install) + "\\VnMon.db";
    ::CopyFileA(shipped.c_str(), live.c_str(), FALSE);
  }
  char data[MAX_PATH] = {};
  if (GetDataPath(sizeof(data), "Kov", data) > 0) {
    const std::string shipped = std::string(data) + "VnUser.db1";
    const std::string live = std::string(data) + "VnUser.db";
    ::CopyFileA(shipped.c_str(), live.c_str(), FALSE);
  }
}

}  // namespace kov
