/*
 * Loads the rule store from its library, keeps a copy of its protect entries and sends changes to
 * it as single transactions. Bind must succeed before Insert, Replace or Remove can do anything;
 * without a store they return 0. Those three change the store but not the copy in entries_, which
 * is refreshed by the next Bind.
 */
#include "protect_store.h"

#include "kov/library_load.h"

namespace kov::trust {
namespace {

ApiRuleItem DeleteItemOf(int id) {
  ApiRuleItem rule;
  rule.Op = kOpDelete;
  rule.ID = id;
  return rule;
}

}  // namespace

int ProtectStore::Bind() {
  entries_.clear();
  if (!store_) {
    // The rule store lies beside this library.
    library_.Reset(
        LoadSuiteLibrary(ModuleFolderOf(reinterpret_cast<const void*>(&DeleteItemOf)), "kovpolicy.dll"));
    if (library_) {
      auto create = reinterpret_cast<CreateKovPolicyInterfaceProc>(
          reinterpret_cast<void*>(GetProcAddress(library_.Get(), "CreateKovPolicyInterface")));
      RuleStore* store = create ? create(kUserRuleStoreType) : nullptr;
      if (store && !store->OpenDatabase()) {
        store->CloseDatabase();
        store->Release();
        store = nullptr;
      }
      // The downcast holds because the object was requested with kUserRuleStoreType.
      store_ = static_cast<UserRuleStore*>(store);
    }
    if (!store_) {
      library_.Reset();
      return 0;
    }
  }
  RecordList<ProcessProtectEntry> collected;
  store_->EnumProtectEntries(&collected);  // a failed read leaves the list short, not the binding
  for (const ProcessProtectEntry& entry : collected) entries_.push_back(StoredEntry{entry, 0});
  return 1;
}

// The store's code lives in the library, so the store is released before the library is unloaded.
// A second call finds nothing left to do.
void ProtectStore::Unbind() {
  if (store_) {
    store_->CloseDatabase();
    store_->Release();
    store_ = nullptr;
  }
  library_.Reset();
  entries_.clear();
}

int ProtectStore::Insert(ProcessProtectEntry* entry) {
  if (!store_) return 0;
  entry->Op = kOpInsert;
  return store_->ApplyProtectEntry(entry) == 1 ? 1 : 0;
}

int ProtectStore::Replace(ProcessProtectEntry* entry, const std::vector<int>& old_rule_ids) {
  if (!store_) return 0;
  // The row is keyed by its ProcessID, so "insert or replace" swaps it; the
  // old rules are deleted ahead of the new ones inside the same transaction.
  ProcessProtectEntry replacement;
  // Copies the base part alone, so the rule list starts empty and the deletions can go first.
  static_cast<ProcessEntry&>(replacement) = *entry;
  replacement.Op = kOpInsertOrReplace;
  for (int id : old_rule_ids) replacement.ApiRules.push_back(DeleteItemOf(id));
  for (ApiRuleItem rule : entry->ApiRules) {
    rule.Op = kOpInsert;
    replacement.ApiRules.push_back(rule);
  }
  if (store_->ApplyProtectEntry(&replacement) != 1) return 0;
  // IDs are copied back only after success. With 2 old rules, the first new rule is at index 2.
  entry->ProcessID = replacement.ProcessID;
  for (size_t i = 0; i < entry->ApiRules.size(); ++i)
    entry->ApiRules[i].ID = replacement.ApiRules[old_rule_ids.size() + i].ID;
  return 1;
}

int ProtectStore::Remove(int process_id, const std::vector<int>& rule_ids) {
  if (!store_) return 0;
  ProcessProtectEntry entry;
  entry.Op = kOpDelete;
  entry.ProcessID = process_id;
  for (int id : rule_ids) entry.ApiRules.push_back(DeleteItemOf(id));
  return store_->ApplyProtectEntry(&entry) == 1 ? 1 : 0;
}

}  // namespace kov::trust
