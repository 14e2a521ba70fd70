#include "rule_upgrade.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kov/debug_log.h"
#include "kov/paths.h"
#include "kov/policy_common.h"
#include "kov/whole_file.h"
#include "kov/wide_text.h"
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

// The versions of the "Ver<n>" sections of an INI file (names ignore case;
// only names that "Ver%u" writes count), each with the section name as
// written, in ascending order.
std::map<std::uint32_t, std::string> ReadVersionSections(const char* path) {
  std::map<std::uint32_t, std::string> versions;
  for (DWORD size = 4096; size <= (16u << 20); size *= 4) {
    std::vector<char> buffer(size);
    const DWORD length = ::GetPrivateProfileSectionNamesA(buffer.data(), size, path);
    if (length + 2 >= size) continue;  // cut: try a larger buffer
    for (const char* name = buffer.data(); *name; name += std::strlen(name) + 1) {
      const std::string upper = Upper(name);
      if (upper.compare(0, 3, "VER") != 0 || upper.size() < 4 || upper.size() > 13) continue;
      const std::string digits = upper.substr(3);
      if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
      const unsigned long long version = std::strtoull(digits.c_str(), nullptr, 10);
      if (version > UINT32_MAX || std::to_string(version) != digits) continue;
      versions.emplace(static_cast<std::uint32_t>(version), name);
    }
    break;
  }
  return versions;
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

  // Versions may have gaps (files numbered by date): the present sections
  // above the database's version are applied in ascending order.
  std::uint32_t reached = current;
  bool failed = false;
  if (current < last_version) {
    const std::map<std::uint32_t, std::string> sections = ReadVersionSections(path);
    for (auto it = sections.upper_bound(current); it != sections.end() && it->first <= last_version; ++it) {
      StringList statements;
      if (!ReadVersionStatements(path, it->second.c_str(), &statements) ||
          !store->SetVersion(static_cast<int>(it->first), 0, &statements)) {
        failed = true;
        break;
      }
      reached = it->first;
    }
  }
  // The versions without a section change nothing but the number: the file
  // brings the database to "LastVer" in one last step.
  if (!failed && reached < last_version) {
    StringList no_statements;
    store->SetVersion(static_cast<int>(last_version), 0, &no_statements);
  }
  store->CloseDatabase();
  return 1;
}

void UpgradeRuleDatabases(const char* monitor_folder) {
  if (!monitor_folder || !*monitor_folder) {
    LogPrint("UpgradeRuleDatabases: no monitor folder set (SetProductFile), nothing upgraded");
    return;
  }
  ScopedLibrary library(::LoadLibraryA(kRuleStoreLibrary));
  if (!library) return;
  auto create = reinterpret_cast<CreateKovPolicyInterfaceProc>(
      reinterpret_cast<void*>(::GetProcAddress(library.Get(), kRuleStoreExport)));
  if (!create) return;
  ApplyUpgradeFileFromFolder(create, monitor_folder, "UpVnMon.dat", kMonitorRuleStoreType);
  ApplyUpgradeFileFromFolder(create, monitor_folder, "UpVnUser.dat", kUserRuleStoreType);
}

// True when both files can be read and hold the same bytes.
static bool SameBytes(const std::string& one, const std::string& other) {
  constexpr size_t kLimit = 512u * 1024 * 1024;
  std::string a, b;
  return ReadWholeFile(ToWide(one), &a, kLimit, FILE_SHARE_READ | FILE_SHARE_WRITE) &&
         ReadWholeFile(ToWide(other), &b, kLimit, FILE_SHARE_READ | FILE_SHARE_WRITE) && a == b;
}

// Copies `from` over `to` whole or not at all (through a temporary file beside
// `to`): a failed copy leaves the database the user had. The rule store may
// hold the source open for writing meanwhile.
static bool CopyWhole(const std::string& from, const std::string& to) {
  return CopyFileThroughTemporary(ToWide(from), ToWide(to), FILE_SHARE_READ | FILE_SHARE_WRITE);
}

void RestoreRuleDatabases(const char* monitor_folder) {
  if (!monitor_folder || !*monitor_folder) {
    LogPrint("RestoreRuleDatabases: no monitor folder set (SetProductFile), nothing restored");
    return;
  }
  // Without a registered folder the copy would land in the current folder or
  // the root of the drive: it is skipped.
  char install[MAX_PATH] = {};
  if (GetInstallPath("Kov", install, sizeof(install))) {
    const std::string shipped = std::string(monitor_folder) + "\\VnMon.db1";
    const std::string live = std::string(install) + "\\VnMon.db";
    if (!CopyWhole(shipped, live))
      LogPrint("RestoreRuleDatabases: %s not restored, LastErr = %d; left as it was", live.c_str(),
               static_cast<int>(::GetLastError()));
  }
  char data[MAX_PATH] = {};
  if (GetDataPath(sizeof(data), "Kov", data) > 0) {
    const std::string shipped = std::string(data) + "VnUser.db1";
    const std::string live = std::string(data) + "VnUser.db";
    const std::string kept = live + ".old";
    // The user's rules live only in VnUser.db: the previous file stays beside
    // it, and nothing is replaced when it cannot be kept. When VnUser.db is
    // already the shipped database (a second restore in a row), VnUser.db.old
    // holds the user's rules of the first restore and stays as it is.
    if (IsFile(shipped.c_str())) {
      if (IsFile(live.c_str()) && !SameBytes(live, shipped) && !CopyWhole(live, kept))
        LogPrint("RestoreRuleDatabases: %s not kept, LastErr = %d; not replaced", live.c_str(),
                 static_cast<int>(::GetLastError()));
      else if (!CopyWhole(shipped, live))
        LogPrint("RestoreRuleDatabases: %s not restored, LastErr = %d; left as it was", live.c_str(),
                 static_cast<int>(::GetLastError()));
    }
  }
}

}  // namespace kov
