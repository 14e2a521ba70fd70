// The trusted-software library's binding to the user rule store of
// KovPolicy.dll (loaded by name) and its copy of the stored protect list.
#pragma once

#include <vector>

#include "kov/user_rule_store_api.h"
#include "kov/win_handles.h"

namespace kov::trust {

struct StoredEntry {
  ProcessProtectEntry entry;
  int Matched = 0;  // owned by the library and found in the catalogue by the last check
};

class ProtectStore {
 public:
  ProtectStore() = default;
  ~ProtectStore() { Unbind(); }
  ProtectStore(const ProtectStore&) = delete;
  ProtectStore& operator=(const ProtectStore&) = delete;

  // Opens the user rule store (kept open when it already is) and reads the
  // protect list afresh. 1, or 0 when the library, its export or the
  // database is not available.
  int Bind();
  // Releases the store, unloads the library and empties the stored list.
  void Unbind();
  bool IsBound() const { return store_ != nullptr; }

  // Writes a program that has no stored entry: its row and its rules, in one
  // transaction. The store writes back ProcessID and the rules' IDs. 1, or 0
  // (without a store, or when the write failed: nothing was written).
  int Insert(ProcessProtectEntry* entry);
  // Replaces a stored program in one transaction: the old rules
  // (`old_rule_ids`) and row go, the row and rules of `entry` come in. On
  // failure (0) the old entry stays whole.
  int Replace(ProcessProtectEntry* entry, const std::vector<int>& old_rule_ids);
  // Removes a program from the protect list together with its rules
  // (`rule_ids`) in one transaction: the store's plain delete would leave the
  // rules behind, and a later insert of the same program would show them
  // again beside the new ones. 1, or 0 with nothing removed.
  int Remove(int process_id, const std::vector<int>& rule_ids);

  std::vector<StoredEntry>& Entries() { return entries_; }

 private:
  ScopedLibrary library_;
  UserRuleStore* store_ = nullptr;
  std::vector<StoredEntry> entries_;
};

}  // namespace kov::trust
