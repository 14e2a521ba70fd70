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

  // Opens the user rule store (releasing an earlier binding first) and reads
  // the protect list. 1, or 0 when the library, its export or the database
  // is not available.
  int Bind();
  // Releases the store, unloads the library and empties the stored list.
  void Unbind();
  bool IsBound() const { return store_ != nullptr; }

  // ApplyProtectEntry of the store; 0 without a store.
  int Apply(ProcessProtectEntry* entry);
  // Removes a program from the protect list together with its rules
  // (`rule_ids`): the store's delete leaves a program's rules behind, and a
  // later insert of the same program would show them again beside the new
  // ones. The rules go first, then the row.
  int Remove(int process_id, const std::vector<int>& rule_ids);

  std::vector<StoredEntry>& Entries() { return entries_; }

 private:
  ScopedLibrary library_;
  UserRuleStore* store_ = nullptr;
  std::vector<StoredEntry> entries_;
};

}  // namespace kov::trust
