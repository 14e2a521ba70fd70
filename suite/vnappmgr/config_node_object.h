// The node operations of IVNConfigNode on one node of a configuration file.
// Reads see the file as it is now; each write goes to the file at once, or,
// for a node opened with kNodeDeferWrites, waits for the thread's commit.
// A node opened for creation that the file lacks is stored with its first
// write (attributes set before that wait in the object), so opening and
// reading a missing node never changes the file.
#pragma once

#include <memory>

#include "config_store.h"
#include "config_tree.h"
#include "kov/appmgr.h"
#include "ref_counted.h"

namespace kov {

template <class Interface>
class NodeObject : public RefCounted<Interface> {
 public:
  // `pending`: the file lacks the node; the first write stores it.
  // `deferred`: writes wait for the thread's commit (kNodeDeferWrites).
  NodeObject(std::shared_ptr<ConfigStore> store, NodePath path, bool writable, bool pending = false,
             bool deferred = false)
      : store_(std::move(store)),
        path_(std::move(path)),
        writable_(writable),
        pending_(pending),
        deferred_(deferred) {}

  int __stdcall QueryInterface(uint32_t iid, void** out) override;
  int __stdcall ReadInt(uint32_t item, int32_t* value, uint32_t* size) override;
  int __stdcall ReadString(uint32_t item, char* buffer, uint32_t* size) override;
  int __stdcall ReadRaw(uint32_t item, void* buffer, uint32_t* size) override;
  int __stdcall WriteInt(uint32_t item, int32_t value) override;
  int __stdcall WriteString(uint32_t item, const char* text, uint32_t* length) override;
  int __stdcall LockItem(uint32_t item) override;
  int __stdcall UnlockItem(uint32_t item) override;
  int __stdcall CommitNode() override;
  int __stdcall SetItemAttribute(uint32_t item, uint32_t attribute, const void* value,
                                 uint32_t size) override;
  int __stdcall GetItemAttribute(uint32_t item, uint32_t attribute, void* value, uint32_t* size) override;
  int __stdcall WriteRaw(uint32_t item, const void* data, uint32_t size) override;

 protected:
  const std::shared_ptr<ConfigStore>& Store() const { return store_; }

 private:
  // Runs `read` on the item; kCfgErrNoNode / kCfgErrNoItem when missing.
  template <class Read>
  int ReadItem(uint32_t item, Read read);
  // Runs `change` on the item (created when `create` and missing) and
  // writes the file when it answers kCfgOk; a deferred node queues it (the
  // change is kept, so it captures by value).
  template <class Change>
  int ChangeItem(uint32_t item, bool create, Change change);
  // True while the node is pending and the file still lacks it.
  bool StillUnsaved();
  // Stores a value of `type` unless the item is locked or holds another type.
  int WriteValue(uint32_t item, ItemType type, int32_t number, std::string bytes);

  std::shared_ptr<ConfigStore> store_;
  NodePath path_;
  bool writable_;
  bool pending_;
  bool deferred_;
  ConfigNode unsaved_;  // what a pending node holds before its first write
};

using ConfigNodeObject = NodeObject<IVNConfigNode>;

}  // namespace kov
