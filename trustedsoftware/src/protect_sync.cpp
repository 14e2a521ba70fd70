// CActDefList: keeping the stored protect list in step with the catalogue and
// the user's choice.
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "act_def_list.h"
#include "install_detection.h"
#include "kov/debug_log.h"
#include "trust_hub.h"

namespace kov::trust {
namespace {

// ID and Op are left out: the store assigns the ID and Op only names the pending action, so
// neither says whether the rule itself differs.
bool SameRule(const ApiRuleItem& a, const ApiRuleItem& b) {
  return a.UserActive == b.UserActive && a.UserAction == b.UserAction && a.NtApiMark == b.NtApiMark &&
         a.RuleName == b.RuleName && a.Description == b.Description;
}

// Same number of rules, and each stored rule is among the catalogue's (in any order).
bool SameRules(const RecordList<ApiRuleItem>& stored, const RecordList<ApiRuleItem>& catalogue) {
  if (stored.size() != catalogue.size()) return false;
  for (const ApiRuleItem& rule : stored)
    if (std::none_of(catalogue.begin(), catalogue.end(),
                     [&](const ApiRuleItem& c) { return SameRule(rule, c); }))
      return false;
  return true;
}

}  // namespace

// Looks the program up by process name, ignoring case, and lets the first match decide. The
// ProcessID and rule IDs taken from the entry are what RemoveStored and WriteEntry later use to
// address it. kRulesMissing covers both no entry and differing rules; InStore tells the two apart.
int CActDefList::CompareWithStore(ExeItem* program) {
  program->InStore = 0;
  program->StoredRuleIds.clear();
  program->WantProtect = 0;
  for (StoredEntry& stored : store_.Entries()) {
    if (lstrcmpiA(stored.entry.ProcessName.c_str(), program->Entry.ProcessName.c_str()) != 0) continue;
    program->InStore = 1;
    program->StoredRuleIds.clear();
    for (const ApiRuleItem& rule : stored.entry.ApiRules) program->StoredRuleIds.push_back(rule.ID);
    program->WantProtect = stored.entry.UserActive;
    program->Entry.ProcessID = stored.entry.ProcessID;
    // Set for this library's own entries alone; RemoveStaleEntries later takes those left at 0 as
    // no longer in the catalogue.
    stored.Matched = stored.entry.IsOstrel != 0;
    // An entry the user changed or made counts as user-owned even when its rules equal the
    // catalogue's.
    if (stored.entry.Modify != 0 || stored.entry.IsOstrel == 0) return kRulesUserOwned;
    return SameRules(stored.entry.ApiRules, program->Entry.ApiRules) ? kRulesSame : kRulesMissing;
  }
  return kRulesMissing;
}

// The comparison has to run first, because it sets the Matched marks that the removal goes by.
int CActDefList::CheckProtected() {
  const int result = CompareWithStore();
  if (loaded_) RemoveStaleEntries();
  LogPrintLevel(kLogAction, "CActDefList::CheckProtected() = %d", result);
  return result;
}

int CActDefList::CompareWithStore() {
  for (SoftItem& soft : software_) {
    soft.ProtectState = 0;
    soft.UserModified = 0;
    for (size_t i = 0; i < soft.Programs.size(); ++i) {
      ExeItem& program = soft.Programs[i];
      program.RuleChanged = CompareWithStore(&program);
      if (program.RuleChanged != kRulesSame) {
        soft.NeedsUpdate = 1;
        if (program.RuleChanged == kRulesUserOwned) soft.UserModified = 1;
      }
      if (program.InStore) soft.HasRules = 1;
      if (soft.ProtectState == 0 && program.WantProtect == 1) {
        // State 2 needs the first program wanted and no later one unwanted. Wanted flags 1,1 give
        // 2; 1,0 drop from 2 to 1; 0,1 give 1, as the first hit is not at index 0.
        soft.ProtectState = i == 0 ? 2 : 1;
      } else if (soft.ProtectState == 2 && program.WantProtect == 0) {
        soft.ProtectState = 1;
      }
    }
  }

  bool any_installed = false;
  int unprotected = 0;
  int states = 0;
  for (const SoftItem& soft : software_) {
    if (soft.Installed) any_installed = true;
    if (!soft.Unsupported && soft.Installed && soft.ProtectState == 0) ++unprotected;
    // Combined as bits: 2 means that each software with any protection has it in full, 3 that full
    // and partial ones are mixed, and 0 that none has any.
    states |= soft.ProtectState;
  }
  int result;
  if (software_.empty() || !any_installed) {
    // With nothing installed there is nothing left to protect.
    result = kAllProtected;
  } else if (unprotected > 0 && states == 2) {
    result = kPartlyProtected;
  } else {
    // Bit 1 marks some software as partial, so 1 and 3 both give kPartlyProtected. Otherwise 0 or
    // 2 is returned as it is; 0 also covers installed software with no protection anywhere.
    result = (states & 1) ? kPartlyProtected : states;
  }

  return result;
}

void CActDefList::RemoveStaleEntries() {
  // Entries this library wrote for programs the catalogue no longer lists.
  // Only a whole catalogue tells which those are: after a failed load every
  // entry would look stale.
  auto& entries = store_.Entries();
  for (auto it = entries.begin(); it != entries.end();) {
    if (it->entry.IsOstrel == 0 || it->Matched != 0) {
      ++it;
      continue;
    }
    std::vector<int> rule_ids;
    for (const ApiRuleItem& rule : it->entry.ApiRules) rule_ids.push_back(rule.ID);
    if (!store_.Remove(it->entry.ProcessID, rule_ids)) {
      LogPrintLevel(kLogAlert, "CActDefList::CheckProtected() could not remove %s",
                    it->entry.ProcessName.c_str());
      // The first failure ends the pass; this entry and those after it stay in the list.
      return;
    }
    // erase invalidates the iterator, and the one it returns already stands at the next entry, so
    // there is no increment on this path.
    it = entries.erase(it);
  }
}

// Changes the choice in memory only; Update carries it to the store.
int CActDefList::SelectSoftware(int index, int checked) {
  if (index < 0 || static_cast<size_t>(index) >= software_.size()) return 0;
  SoftItem& soft = software_[static_cast<size_t>(index)];
  soft.ProtectState = checked ? 2 : 0;
  for (ExeItem& program : soft.Programs) {
    program.WantProtect = checked;
    program.Entry.UserActive = checked;
    // Update passes over programs marked kRulesSame, so the mark has to change for the new choice
    // to be written or removed.
    if (program.RuleChanged == kRulesSame) program.RuleChanged = kRulesUserOwned;
  }
  return 1;
}

bool CActDefList::RemoveStored(ExeItem* program) {
  // Uses the rule IDs read from the store, not those in Entry.ApiRules, which are the catalogue's.
  // The fields below change only after the store has agreed.
  if (!store_.Remove(program->Entry.ProcessID, program->StoredRuleIds)) return false;
  program->Entry.Op = kOpDelete;
  program->StoredRuleIds.clear();
  program->InStore = 0;
  return true;
}

bool CActDefList::WriteEntry(ExeItem* program) {
  const int written = program->InStore ? store_.Replace(&program->Entry, program->StoredRuleIds)
                                       : store_.Insert(&program->Entry);
  if (!written) return false;
  program->Entry.Op = kOpInsert;
  program->InStore = 1;
  program->StoredRuleIds.clear();
  // The store has filled in the IDs of the new rules; they are kept so that the next Replace or
  // Remove deletes these rules.
  for (const ApiRuleItem& rule : program->Entry.ApiRules) program->StoredRuleIds.push_back(rule.ID);
  return true;
}

// Brings the store in line with each program's RuleChanged and WantProtect. In automatic mode no
// question is asked and user-modified software is left alone; otherwise the user decides about
// software that already has rules. Software without rules is written with no question.
int CActDefList::Update(int automatic) {
  if (!loaded_) return 0;
  int answer = 0;  // the replace answer, kept over the whole pass
  bool failed = false;
  bool changed = false;
  for (SoftItem& soft : software_) {
    // Starts at 0 for each software, so one answer serves all its programs: after kReplace for the
    // first, the second takes the answer over without asking. The next software asks again, unless
    // the answer was kReplaceAll or kReplaceNone.
    int state = 0;
    for (ExeItem& program : soft.Programs) {
      char line[MAX_PATH + 64];
      std::snprintf(line, sizeof(line), "%s --:dwUsesProtRuleChanged=%d\n", program.FullPath.c_str(),
                    program.RuleChanged);
      OutputDebugStringA(line);
      bool remove = false;
      if (soft.Unsupported) {
        // Unsupported software is never written, and its entries go only in automatic mode when
        // none of them is user-owned.
        remove = automatic && program.InStore == 1 && soft.UserModified == 0;
      } else if (program.RuleChanged != kRulesSame) {
        if (soft.HasRules) {
          if (automatic) {
            if (soft.UserModified) break;  // the user's rules stay as they are
            state = ReplaceQuestion::kReplaceAll;
          } else if (!program.WantProtect) {
            state = 5;  // unchecked: its entries go
          } else if ((answer == 0 || answer == ReplaceQuestion::kReplace ||
                      answer == ReplaceQuestion::kDontReplace || answer == 5) &&
                     state == 0) {
            // Without a question object the stored rules are kept.
            answer = state =
                question_ ? question_->Ask(soft.SoftName.c_str()) : ReplaceQuestion::kDontReplace;
          } else {
            state = answer;
          }
          if (state == ReplaceQuestion::kDontReplace || state == ReplaceQuestion::kReplaceNone) continue;
          remove = program.InStore == 1 && (state == ReplaceQuestion::kReplace ||
                                            state == ReplaceQuestion::kReplaceAll || state == 5);
        }
        // The old entry and the new one change in one transaction.
        if ((program.WantProtect == 1 && state != ReplaceQuestion::kDontReplace &&
             state != ReplaceQuestion::kReplaceNone) ||
            (automatic && soft.Installed)) {
          // WriteEntry replaces an existing entry itself, so a success goes on to the next program
          // without reaching the separate removal below.
          if (!WriteEntry(&program)) {
            LogPrintLevel(kLogAlert, "CActDefList =>Update could not write %s", program.FullPath.c_str());
            failed = true;
            break;
          }
          changed = true;
          continue;
        }
      }
      if (!remove) continue;
      if (!RemoveStored(&program)) {
        LogPrintLevel(kLogAlert, "CActDefList =>Update could not remove %s", program.FullPath.c_str());
        failed = true;
        break;
      }
      changed = true;
    }
    // What the store holds for this software, whatever was asked or refused.
    soft.HasRules = 0;
    // Counted anew from InStore, because the loop above may have ended early with some programs
    // changed and others not.
    for (const ExeItem& program : soft.Programs)
      if (program.InStore) soft.HasRules = 1;
    if (failed) break;
  }
  // Also sent after a failure, since the changes made before it are already in the store.
  if (changed) NotifyProtectRulesChanged(folders_.host_folder);
  return failed ? 0 : 1;
}

int CActDefList::ChangeInstallFolder(int index, const std::string& folder) {
  if (!loaded_ || folder.empty() || index < 0 || static_cast<size_t>(index) >= software_.size()) return 0;
  SoftItem& soft = software_[static_cast<size_t>(index)];
  if (soft.Programs.empty()) return 0;
  const ExeItem& first = soft.Programs.front();
  // The folder is joined directly and must end with a backslash: "D:\App\" with "bin" and
  // "app.exe" gives "D:\App\bin\app.exe". The first program alone decides whether the folder is
  // accepted.
  std::string test = first.ExpendPath.empty() ? folder + first.ExeFileName
                                              : folder + first.ExpendPath + "\\" + first.ExeFileName;
  DWORD attributes = GetFileAttributesA(test.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  // Accepted once the choice is recorded; only then do the old entries go.
  if (!WritePrivateProfileStringA("SOFTID", UserFolderKey(soft).c_str(), folder.c_str(),
                                  folders_.user_ini.c_str()))
    return 0;
  soft.InstallDir = folder;
  soft.Installed = 1;
  for (ExeItem& program : soft.Programs) {
    // The stored entry names the old place; it is removed by the ProcessID
    // and rule IDs read with it.
    if (program.InStore == 1 && !RemoveStored(&program))
      LogPrintLevel(kLogAlert, "CActDefList::ChangeInstallFolder could not remove %s",
                    program.FullPath.c_str());
    // Has to follow the removal, as it gives the program a new path and process name. No new entry
    // is written by this method.
    DetectProgram(&program, soft.InstallDir);
  }
  soft.HasRules = 0;
  // A failed removal leaves InStore at 1, so the software still counts as having rules.
  for (const ExeItem& program : soft.Programs)
    if (program.InStore) soft.HasRules = 1;
  return 1;
}

}  // namespace kov::trust
