// The records built from "KnownApps.xml": kinds of software, software
// elements and their programs, each program with the protect-list entry it
// becomes in the user rule database.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "kov/user_rule_store_api.h"
#include "kov/win_handles.h"

namespace kov::trust {

struct IconTraits {
  using Value = HICON;
  static Value Invalid() { return nullptr; }
  static void Close(Value v) { ::DestroyIcon(v); }
};
using ScopedIcon = ScopedResource<IconTraits>;

struct KindInfo {
  std::string KindName;
  int SupportedCount = 0;
};
using KindMap = std::map<int, KindInfo>;  // by kind id

// RuleChanged of a program: how its stored entry compares with the catalogue.
enum RuleChange {
  kRulesSame = 0,       // owned by the library, unchanged by the user, same rules
  kRulesUserOwned = 1,  // the user's own or user-modified entry (or changed in the dialog)
  kRulesMissing = 2,    // no stored entry, or an owned one with other rules
};

struct ExeItem {
  std::string ExpendPath;  // folder part as written in the catalogue
  std::string ExeFileName;
  ProcessProtectEntry Entry;  // Op, ProcessName = FullPath, IsOstrel 1, UserActive 1, API rules
  ScopedIcon SmallIcon;
  ScopedIcon LargeIcon;
  int Exists = 0;
  int DetailsRead = 0;  // Version, Description and the icons were read for this detection
  int WantProtect = 0;
  int RuleChanged = kRulesSame;
  int InStore = 0;
  std::vector<int> StoredRuleIds;  // IDs of the stored entry's rules, while InStore
  std::string FullPath;
  std::string Version;
  std::string Description;
};

struct SoftItem {
  std::string SoftName;
  HKEY RootKey = nullptr;
  std::string SubKey;
  std::string ValueName;
  int IsPath = 1;
  int Unsupported = 0;
  int SoftId = 0;
  int KindId = 0;
  int HasRules = 0;
  std::string InstallDir;  // ends with a backslash; empty when not found
  int Installed = 0;
  int ProtectState = 0;  // 0 none, 1 partly, 2 fully protected
  int UserModified = 0;
  int NeedsUpdate = 0;
  std::vector<ExeItem> Programs;
};

// The registry root a catalogue RootKey text names (exact spelling), or null.
HKEY RootKeyFromText(const std::string& text);

}  // namespace kov::trust
