/*
 * Checks node paths handed over as words ending in 0, prints them for messages, and gives items
 * their byte form, lock state and comparison.
 */
#include "config_tree.h"

#include <cstdio>

#include "kov/appmgr.h"

namespace kov {

int ReadNodePath(const uint32_t* words, NodePath* out) {
  if (!words || !out) return kCfgErrInvalidArg;
  NodePath path;
  for (int i = 0; i < kNodePathWords; ++i) {
    // Words after the 0 are not read: {0x4002, 2, 0, 9} gives the path 0x4002 2. *out is set only
    // on this way out.
    if (words[i] == 0) {
      if (path.empty()) return kCfgErrBadPath;
      *out = std::move(path);
      return kCfgOk;
    }
    path.push_back(words[i]);
  }
  return kCfgErrBadPath;
}

std::string NodePathText(const NodePath& path) {
  std::string text;
  char id[16];
  for (uint32_t node : path) {
    snprintf(id, sizeof(id), text.empty() ? "0x%X" : " 0x%X", node);
    text += id;
  }
  return text;
}

bool ConfigItem::Locked() const {
  auto found = attributes.find(kAttrFlags);
  // An item without the flags attribute is not locked.
  return found != attributes.end() && (found->second & kAttrLocked) != 0;
}

std::string ConfigItem::RawValue() const {
  switch (type) {
    case ItemType::kInt:
      // The bytes as they lie in memory, low byte first on Windows: 1 gives 01 00 00 00.
      return std::string(reinterpret_cast<const char*>(&number), sizeof(number));
    case ItemType::kText:
      return bytes + '\0';
    case ItemType::kRaw:
      return bytes;
    case ItemType::kNone:
      break;
  }
  return std::string();
}

bool ConfigItem::operator==(const ConfigItem& other) const {
  return type == other.type && number == other.number && bytes == other.bytes &&
         attributes == other.attributes;
}

}  // namespace kov
