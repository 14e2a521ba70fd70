#include "protect_store.h"

namespace kov::trust {

int ProtectStore::Bind() {
  Unbind();
  library_.Reset(LoadLibraryA("kovpolicy.dll"));
  if (library_) {
    auto create = reinterpret_cast<CreateKovPolicyInterfaceProc>(
        reinterpret_cast<void*>(GetProcAddress(library_.Get(), "CreateKovPolicyInterface")));
    RuleStore* store = create ? create(kUserRuleStoreType) : nullptr;
    if (store && !store->OpenDatabase()) {
      store->CloseDatabase();
      store->Release();
      store = nullptr;
    }
    store_ = static_cast<UserRuleStore*>(store);
  }
  if (!store_) {
    library_.Reset();
    return 0;
  }
  RecordList<ProcessProtectEntry> collected;
  store_->EnumProtectEntries(&collected);  // a failed read leaves the list short, not the binding
  for (const ProcessProtectEntry& entry : collected) entries_.push_back(StoredEntry{entry, 0});
  return 1;
}

void ProtectStore::Unbind() {
  if (store_) {
    store_->CloseDatabase();
    store_->Release();
    store_ = nullptr;
  }
  library_.Reset();
  entries_.clear();
}

int ProtectStore::Apply(ProcessProtectEntry* entry) { return store_ ? store_->ApplyProtectEntry(entry) : 0; }

int ProtectStore::Remove(int process_id, const std::vector<int>& rule_ids) {
  ProcessProtectEntry entry;
  entry.ProcessID = process_id;
  if (!rule_ids.empty()) {
    entry.Op = kOpUpdate;
    for (int id : rule_ids) {
      ApiRuleItem rule;
      rule.Op = kOpDelete;
      rule.ID = id;
      entry.ApiRules.push_back(rule);
    }
    Apply(&entry);
    entry.ApiRules.clear();
  }
  entry.Op = kOpDelete;
  return Apply(&entry);
}

}  // namespace kov::trust
