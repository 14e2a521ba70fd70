/*
 * Carries out reads, writes, locks and commits on one node by passing small callbacks to its
 * ConfigStore. Reads go through ReadItem and changes through ChangeItem, which choose between the
 * file's tree, the thread's queue of deferred changes and unsaved_, the content of a node the file
 * lacks. The callbacks return the result code, and a change reaches the file only if its callback
 * answers kCfgOk. The value, lock, commit and attribute methods catch all exceptions and answer
 * through GuardedFailure.
 */
#include "config_node_object.h"

#include <cstring>

#include "kov/exception_barrier.h"

namespace kov {

template <class Interface>
int __stdcall NodeObject<Interface>::QueryInterface(uint32_t iid, void** out) {
  if (!out) return kCfgErrInvalidArg;
  *out = nullptr;
  if (iid != VNIID_IVNConfigNode) return kCfgErrNoInterface;
  // The pointer handed out carries its own reference, which the caller has to release.
  this->AddRef();
  *out = static_cast<IVNConfigNode*>(this);
  return kCfgOk;
}

// A pending node found in the tree was stored by another writer since, and the file's version is
// then read instead of unsaved_.
template <class Interface>
template <class Read>
int NodeObject<Interface>::ReadItem(uint32_t item, Read read) {
  if (deferred_ && !pending_) return store_->ReadDeferred(path_, item, read);
  return store_->Read([&](const ConfigTree& tree) {
    auto node = tree.nodes.find(path_);
    const ConfigNode* items = node != tree.nodes.end() ? &node->second : pending_ ? &unsaved_ : nullptr;
    if (!items) return kCfgErrNoNode;
    auto found = items->find(item);
    if (found == items->end()) return kCfgErrNoItem;
    return read(found->second);
  });
}

// The change works on the store's copy of the tree, so when it is refused nothing is written and
// unsaved_ stays as it was.
template <class Interface>
template <class Change>
int NodeObject<Interface>::ChangeItem(uint32_t item, bool create, Change change) {
  if (!writable_) return kCfgErrAccess;
  // A pending node skips the queue even when deferred, because the store can only defer changes to
  // a node the file has. Its first write therefore goes out at once, and later ones are queued.
  if (deferred_ && !pending_) return store_->Defer(path_, item, create, ConfigStore::ItemChange(change));
  int result = store_->Modify([&](ConfigTree* tree) {
    auto node = tree->nodes.find(path_);
    if (node == tree->nodes.end()) {
      if (!pending_) return kCfgErrNoNode;
      node = tree->nodes.emplace(path_, unsaved_).first;
    }
    auto found = node->second.find(item);
    if (found == node->second.end()) {
      if (!create) return kCfgErrNoItem;
      found = node->second.emplace(item, ConfigItem()).first;
    }
    return change(&found->second);
  });
  if (result == kCfgOk && pending_) {
    pending_ = false;  // the node is in the file now
    unsaved_.clear();
  }
  return result;
}

// Any other error of the store, such as a missing file, gives false too. The callers then go on to
// a store call of their own, which can report it.
template <class Interface>
bool NodeObject<Interface>::StillUnsaved() {
  return pending_ && store_->Read([&](const ConfigTree& tree) {
    return tree.nodes.count(path_) ? kCfgOk : kCfgErrNoNode;
  }) == kCfgErrNoNode;
}

template <class Interface>
int __stdcall NodeObject<Interface>::ReadInt(uint32_t item, int32_t* value, uint32_t* size) try {
  if (!value) return kCfgErrInvalidArg;
  // The size is checked before the item is looked up, so a size that is too small gets
  // kCfgMoreData even for a missing item.
  if (size && *size < sizeof(int32_t)) {
    *size = sizeof(int32_t);
    return kCfgMoreData;
  }
  return ReadItem(item, [&](const ConfigItem& found) {
    if (found.type != ItemType::kInt) return kCfgErrType;
    *value = found.number;
    if (size) *size = sizeof(int32_t);
    return kCfgOk;
  });
} catch (...) {
  return GuardedFailure("ConfigNode::ReadInt", kCfgErrInternal);
}

template <class Interface>
int __stdcall NodeObject<Interface>::ReadString(uint32_t item, char* buffer, uint32_t* size) try {
  if (!size) return kCfgErrInvalidArg;
  return ReadItem(item, [&](const ConfigItem& found) {
    if (found.type != ItemType::kText) return kCfgErrType;
    // The terminator is included: "abc" needs 4 bytes. A null buffer asks for the size alone.
    uint32_t needed = static_cast<uint32_t>(found.bytes.size() + 1);
    if (!buffer || *size < needed) {
      *size = needed;
      return kCfgMoreData;
    }
    memcpy(buffer, found.bytes.c_str(), needed);
    *size = needed;
    return kCfgOk;
  });
} catch (...) {
  return GuardedFailure("ConfigNode::ReadString", kCfgErrInternal);
}

template <class Interface>
int __stdcall NodeObject<Interface>::ReadRaw(uint32_t item, void* buffer, uint32_t* size) try {
  if (!size) return kCfgErrInvalidArg;
  return ReadItem(item, [&](const ConfigItem& found) {
    // Every type with a value can be read as raw bytes, an integer too; only an item that holds
    // nothing is refused.
    if (found.type == ItemType::kNone) return kCfgErrType;
    std::string raw = found.RawValue();
    uint32_t needed = static_cast<uint32_t>(raw.size());
    if (!buffer || *size < needed) {
      *size = needed;
      return kCfgMoreData;
    }
    memcpy(buffer, raw.data(), needed);
    *size = needed;
    return kCfgOk;
  });
} catch (...) {
  return GuardedFailure("ConfigNode::ReadRaw", kCfgErrInternal);
}

template <class Interface>
int NodeObject<Interface>::WriteValue(uint32_t item, ItemType type, int32_t number, std::string bytes) {
  // A deferred change runs more than once: when it is queued, for each later view of the item and
  // at the commit. The lambda therefore copies its bytes into the item and keeps its own.
  return ChangeItem(item, true, [type, number, bytes = std::move(bytes)](ConfigItem* found) {
    if (found->Locked()) return kCfgErrLocked;
    // An item without a value, new or made for its attributes alone, takes any type. After that
    // the type is fixed, and an integer written over a text is refused.
    if (found->type != ItemType::kNone && found->type != type) return kCfgErrType;
    found->type = type;
    found->number = number;
    found->bytes = bytes;
    return kCfgOk;
  });
}

template <class Interface>
int __stdcall NodeObject<Interface>::WriteInt(uint32_t item, int32_t value) try {
  return WriteValue(item, ItemType::kInt, value, std::string());
} catch (...) {
  return GuardedFailure("ConfigNode::WriteInt", kCfgErrInternal);
}

template <class Interface>
int __stdcall NodeObject<Interface>::WriteString(uint32_t item, const char* text, uint32_t* length) try {
  if (!text) return kCfgErrInvalidArg;
  size_t given = length ? *length : strlen(text);
  // The text ends at its first zero byte or at the given length, whichever comes first: "abc" with
  // a length of 10 is stored as 3 bytes, and *length becomes 3.
  const void* end = memchr(text, 0, given);
  size_t stored = end ? static_cast<const char*>(end) - text : given;
  if (stored >= kCfgMaxValueSize) return kCfgErrTooLarge;
  int result = WriteValue(item, ItemType::kText, 0, std::string(text, stored));
  if (result == kCfgOk && length) *length = static_cast<uint32_t>(stored);
  return result;
} catch (...) {
  return GuardedFailure("ConfigNode::WriteString", kCfgErrInternal);
}

template <class Interface>
int __stdcall NodeObject<Interface>::WriteRaw(uint32_t item, const void* data, uint32_t size) try {
  if (!data && size != 0) return kCfgErrInvalidArg;
  // Raw data may fill the limit exactly, whereas text must leave one byte for its terminator.
  if (size > kCfgMaxValueSize) return kCfgErrTooLarge;
  return WriteValue(item, ItemType::kRaw, 0, std::string(static_cast<const char*>(data), size));
} catch (...) {
  return GuardedFailure("ConfigNode::WriteRaw", kCfgErrInternal);
}

template <class Interface>
int __stdcall NodeObject<Interface>::LockItem(uint32_t item) try {
  return ChangeItem(item, false, [](ConfigItem* found) {
    // A missing flags word starts at 0, and the other bits of an existing one are kept.
    found->attributes[kAttrFlags] |= kAttrLocked;
    return kCfgOk;
  });
} catch (...) {
  return GuardedFailure("ConfigNode::LockItem", kCfgErrInternal);
}

template <class Interface>
int __stdcall NodeObject<Interface>::UnlockItem(uint32_t item) try {
  return ChangeItem(item, false, [](ConfigItem* found) {
    auto flags = found->attributes.find(kAttrFlags);
    // An item that has no flags word is not locked, and unlocking it still succeeds.
    if (flags != found->attributes.end()) flags->second &= ~kAttrLocked;
    return kCfgOk;
  });
} catch (...) {
  return GuardedFailure("ConfigNode::UnlockItem", kCfgErrInternal);
}

template <class Interface>
int __stdcall NodeObject<Interface>::CommitNode() try {
  if (deferred_) {
    // This commits everything the thread has queued in the store, for other nodes as well as this
    // one.
    int result = store_->CommitDeferred();
    if (result != kCfgOk) return result;
  }
  if (StillUnsaved()) {  // committing a node opened for creation stores it
    if (!writable_) return kCfgErrAccess;
    int result = store_->Modify([&](ConfigTree* tree) {
      // emplace leaves an existing node alone, so one that another writer stored after the
      // StillUnsaved check is not overwritten.
      tree->nodes.emplace(path_, unsaved_);
      return kCfgOk;
    });
    if (result == kCfgOk) {
      pending_ = false;
      unsaved_.clear();
    }
    return result;
  }
  // With nothing left to store, the answer tells whether the file still has the node.
  return store_->Read(
      [&](const ConfigTree& tree) { return tree.nodes.count(path_) ? kCfgOk : kCfgErrNoNode; });
} catch (...) {
  return GuardedFailure("ConfigNode::CommitNode", kCfgErrInternal);
}

template <class Interface>
int __stdcall NodeObject<Interface>::SetItemAttribute(uint32_t item, uint32_t attribute, const void* value,
                                                      uint32_t size) try {
  if (!value || size != sizeof(uint32_t)) return kCfgErrInvalidArg;
  uint32_t word;
  memcpy(&word, value, sizeof(word));
  if (StillUnsaved()) {  // kept with the node until its first write
    if (!writable_) return kCfgErrAccess;
    unsaved_[item].attributes[attribute] = word;
    return kCfgOk;
  }
  // A missing item is created without a value, so an attribute can be set before the first write
  // gives the item its type.
  return ChangeItem(item, true, [attribute, word](ConfigItem* found) {
    found->attributes[attribute] = word;
    return kCfgOk;
  });
} catch (...) {
  return GuardedFailure("ConfigNode::SetItemAttribute", kCfgErrInternal);
}

template <class Interface>
int __stdcall NodeObject<Interface>::GetItemAttribute(uint32_t item, uint32_t attribute, void* value,
                                                      uint32_t* size) try {
  if (!value || !size) return kCfgErrInvalidArg;
  if (*size < sizeof(uint32_t)) {
    *size = sizeof(uint32_t);
    return kCfgMoreData;
  }
  return ReadItem(item, [&](const ConfigItem& found) {
    auto word = found.attributes.find(attribute);
    // An attribute that was never set reads as 0 with kCfgOk; only a missing node or item is an
    // error.
    uint32_t stored = word == found.attributes.end() ? 0 : word->second;
    memcpy(value, &stored, sizeof(stored));
    *size = sizeof(stored);
    return kCfgOk;
  });
} catch (...) {
  return GuardedFailure("ConfigNode::GetItemAttribute", kCfgErrInternal);
}

// The method bodies are in this .cpp, so each interface used with NodeObject must be instantiated
// here, or its users fail to link.
template class NodeObject<IVNConfigNode>;
template class NodeObject<IVNCfgInfo>;

}  // namespace kov
