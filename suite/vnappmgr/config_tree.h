// The configuration held in "VnConfig.cfg": a tree of nodes addressed by node
// paths, each node a set of items with 32-bit ids. An item holds an integer,
// a text or raw bytes (or nothing yet) and a set of 32-bit attribute words.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kov {

// Node ids without the closing 0; 1 to 64 ids.
using NodePath = std::vector<uint32_t>;
constexpr size_t kMaxNodeDepth = 64;

// Reads a node path given as ids ending in 0 (at most 65 words are looked
// at). kCfgOk, or kCfgErrInvalidArg (null) / kCfgErrBadPath (empty, or no 0
// within 65 words).
int ReadNodePath(const uint32_t* words, NodePath* out);

// "0x4002 2 1" (hexadecimal ids) for messages.
std::string NodePathText(const NodePath& path);

enum class ItemType : uint32_t { kNone = 0, kInt = 1, kText = 2, kRaw = 3 };

struct ConfigItem {
  ItemType type = ItemType::kNone;
  int32_t number = 0;  // kInt
  std::string bytes;   // kText: the text without terminator; kRaw: the bytes
  std::map<uint32_t, uint32_t> attributes;

  bool Locked() const;
  // The value as ReadRaw hands it out: an integer as 4 bytes, a text with
  // its terminator, raw bytes as they are; empty for kNone.
  std::string RawValue() const;
  bool operator==(const ConfigItem& other) const;
};

using ConfigNode = std::map<uint32_t, ConfigItem>;

struct ConfigTree {
  std::map<NodePath, ConfigNode> nodes;
};

}  // namespace kov
