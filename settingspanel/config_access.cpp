#include "config_access.h"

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

uint32_t ReadAttribute(const NodeRef& node, uint32_t item) {
  uint32_t attribute = 0;
  uint32_t size = sizeof(attribute);
  node->GetItemAttribute(item, kAttrFlags, &attribute, &size);
  return attribute;
}

}  // namespace

int ReadNumberItem(HWND owner, const uint32_t* path, uint32_t item, int32_t* value, uint32_t* attribute,
                   int32_t missing) {
  NodeRef node(g_CfgMamanger.ReadWriteItem(path, kItemReaderAccess));
  if (!node) {
    ConfigErrorBox(owner, path, item, false);
    return 0;
  }
  int32_t read = missing;
  uint32_t size = sizeof(read);
  if (node->ReadInt(item, &read, &size) != kCfgOk) read = missing;
  *value = read;
  *attribute = ReadAttribute(node, item);
  return 1;
}

int ReadTextItem(HWND owner, const uint32_t* path, uint32_t item, std::string* text, uint32_t* attribute) {
  NodeRef node(g_CfgMamanger.ReadWriteItem(path, kItemReaderAccess));
  if (!node) {
    ConfigErrorBox(owner, path, item, false);
    return 0;
  }
  char buffer[1024] = "";
  uint32_t size = sizeof(buffer);
  if (node->ReadString(item, buffer, &size) != kCfgOk) buffer[0] = '\0';
  buffer[sizeof(buffer) - 1] = '\0';
  *text = buffer;
  *attribute = ReadAttribute(node, item);
  return 1;
}

int WriteNumberItem(HWND owner, const uint32_t* path, uint32_t item, int32_t value) {
  NodeRef node(g_CfgMamanger.ReadWriteItem(path, kItemReaderAccess));
  if (node && node->WriteInt(item, value) == kCfgOk) {
    node->CommitNode();
    return 1;
  }
  ConfigErrorBox(owner, path, item, true);
  return 0;
}

int WriteTextItem(HWND owner, const uint32_t* path, uint32_t item, const std::string& text) {
  NodeRef node(g_CfgMamanger.ReadWriteItem(path, kItemReaderAccess));
  uint32_t length = static_cast<uint32_t>(text.size() + 1);
  if (node && node->WriteString(item, text.c_str(), &length) == kCfgOk) {
    node->CommitNode();
    return 1;
  }
  ConfigErrorBox(owner, path, item, true);
  return 0;
}

std::wstring ConfigErrorText(const uint32_t* path, uint32_t item, bool write) {
  std::wstring text = PanelText(write ? IDS_CONFIG_WRITE_FAILED : IDS_CONFIG_READ_FAILED);
  wchar_t number[16];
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
