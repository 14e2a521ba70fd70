/*
 * Opens a node for each single-item read or write, shows the error box on failure, and lets one
 * thread gather its writes into a single commit. Reads and writes both go through OpenItemNode,
 * which adds the deferred flag while the calling thread owns the live batch. A successful write
 * either commits its own node or is noted in the batch, whose Commit or destructor reopens the
 * last noted path and commits there. The batch pointer and its thread id are shared state, so a
 * batch must end on the thread that made it.
 */
#include "config_access.h"

#include <atomic>

#include "kov/appmgr.h"
#include "kov/cfg_manager.h"
#include "kov/ui/strings.h"
#include "panel_message_box.h"
#include "panel_resource.h"
#include "panel_translation.h"

namespace kov::panel {
namespace {

// Releases the node on every way out.
class NodeRef {
 public:
  explicit NodeRef(IVNConfigNode* node) : node_(node) {}
  ~NodeRef() {
    if (node_) node_->Release();
  }
  NodeRef(const NodeRef&) = delete;
  NodeRef& operator=(const NodeRef&) = delete;
  IVNConfigNode* operator->() const { return node_; }
  explicit operator bool() const { return node_ != nullptr; }

 private:
  IVNConfigNode* node_;
};

// The batch and the thread that made it (0: none); only that thread looks
// at the batch.
ConfigWriteBatch* g_batch = nullptr;
// The id is also the claim on the batch slot: g_batch is read only when the id matches the caller,
// so the plain pointer needs no lock.
std::atomic<DWORD> g_batch_thread{0};

// The batch of the calling thread, or null.
ConfigWriteBatch* ThreadBatch() { return g_batch_thread == ::GetCurrentThreadId() ? g_batch : nullptr; }

// How the panel opens a node: deferred inside a batch of this thread.
IVNConfigNode* OpenItemNode(const uint32_t* path) {
  return g_CfgMamanger.ReadWriteItem(path, kItemReaderAccess | (ThreadBatch() ? kNodeDeferWrites : 0));
}

// Copies at most kNodePathWords ids and adds the closing 0 itself, so the batch does not depend on
// the caller's array. {0x4002, 2} becomes {0x4002, 2, 0}; null becomes {0}.
std::vector<uint32_t> PathWords(const uint32_t* path) {
  std::vector<uint32_t> words;
  for (int i = 0; path && i < kNodePathWords && path[i] != 0; ++i) words.push_back(path[i]);
  words.push_back(0);
  return words;
}

uint32_t ReadAttribute(const NodeRef& node, uint32_t item) {
  uint32_t attribute = 0;
  uint32_t size = sizeof(attribute);
  node->GetItemAttribute(item, kAttrFlags, &attribute, &size);
  return attribute;
}

}  // namespace

int ReadNumberItem(HWND owner, const uint32_t* path, uint32_t item, int32_t* value, uint32_t* attribute,
                   int32_t missing) {
  NodeRef node(OpenItemNode(path));
  if (!node) {
    ConfigErrorBox(owner, path, item, false);
    return 0;
  }
  int32_t read = missing;
  uint32_t size = sizeof(read);
  // Set again on failure, so the result does not depend on what the failed call left in `read`.
  if (node->ReadInt(item, &read, &size) != kCfgOk) read = missing;
  *value = read;
  *attribute = ReadAttribute(node, item);
  return 1;
}

int ReadTextItem(HWND owner, const uint32_t* path, uint32_t item, std::string* text, uint32_t* attribute) {
  NodeRef node(OpenItemNode(path));
  if (!node) {
    ConfigErrorBox(owner, path, item, false);
    return 0;
  }
  char buffer[1024] = "";
  uint32_t size = sizeof(buffer);
  if (node->ReadString(item, buffer, &size) != kCfgOk) buffer[0] = '\0';
  // Closes the text even if all 1024 bytes were filled; at most 1023 characters reach the caller.
  buffer[sizeof(buffer) - 1] = '\0';
  *text = buffer;
  *attribute = ReadAttribute(node, item);
  return 1;
}

int WriteNumberItem(HWND owner, const uint32_t* path, uint32_t item, int32_t value) {
  NodeRef node(OpenItemNode(path));
  if (node && node->WriteInt(item, value) == kCfgOk) {
    if (ConfigWriteBatch* batch = ThreadBatch()) {
      batch->Note(path, item);
    } else {
      node->CommitNode();
    }
    return 1;
  }
  ConfigErrorBox(owner, path, item, true);
  return 0;
}

int WriteTextItem(HWND owner, const uint32_t* path, uint32_t item, const std::string& text) {
  NodeRef node(OpenItemNode(path));
  // Counts the closing zero: "abc" is passed with length 4.
  uint32_t length = static_cast<uint32_t>(text.size() + 1);
  if (node && node->WriteString(item, text.c_str(), &length) == kCfgOk) {
    if (ConfigWriteBatch* batch = ThreadBatch()) {
      batch->Note(path, item);
    } else {
      node->CommitNode();
    }
    return 1;
  }
  ConfigErrorBox(owner, path, item, true);
  return 0;
}

ConfigWriteBatch::ConfigWriteBatch() {
  DWORD none = 0;
  // Succeeds only while no batch lives. A batch made meanwhile gets no notes: its Commit returns 1
  // and its destructor leaves the slot alone.
  if (g_batch_thread.compare_exchange_strong(none, ::GetCurrentThreadId())) g_batch = this;
}

ConfigWriteBatch::~ConfigWriteBatch() {
  if (ThreadBatch() != this) return;
  // Nothing may stay queued for the thread's next writes.
  if (waiting_) {
    NodeRef node(OpenItemNode(last_path_.data()));
    if (node) node->CommitNode();
  }
  // The pointer goes first. With the id released earlier, another thread could claim the slot and
  // then have its pointer wiped here.
  g_batch = nullptr;
  g_batch_thread = 0;
}

void ConfigWriteBatch::Note(const uint32_t* path, uint32_t item) {
  if (!waiting_) {
    first_path_ = PathWords(path);
    first_item_ = item;
  }
  // The first path stays for the error box, while the last one follows each write because the
  // commit reopens it.
  last_path_ = PathWords(path);
  waiting_ = true;
}

int ConfigWriteBatch::Commit(HWND owner) {
  if (!waiting_ || ThreadBatch() != this) return 1;
  // Cleared before the attempt, so the destructor does not commit again after a failure.
  waiting_ = false;
  NodeRef node(OpenItemNode(last_path_.data()));
  if (node && node->CommitNode() == kCfgOk) return 1;
  ConfigErrorBox(owner, first_path_.data(), first_item_, true);
  return 0;
}

std::wstring ConfigErrorText(const uint32_t* path, uint32_t item, bool write) {
  std::wstring text = PanelText(write ? IDS_CONFIG_WRITE_FAILED : IDS_CONFIG_READ_FAILED);
  wchar_t number[16];
  // Path {0x4002, 2} with item 10 gives "  4002  2  a". One id takes at most 10 characters and the
  // closing zero, which fits `number`.
  for (int i = 0; path && i < kNodePathWords && path[i] != 0; ++i) {
    wsprintfW(number, L"  %x", path[i]);
    text += number;
  }
  wsprintfW(number, L"  %x", item);
  text += number;
  text += PanelText(IDS_CONFIG_REPAIR);
  return text;
}

void ConfigErrorBox(HWND owner, const uint32_t* path, uint32_t item, bool write) {
  PanelMessageBox(owner, ConfigErrorText(path, item, write), MB_OK);
}

}  // namespace kov::panel
