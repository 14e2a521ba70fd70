// The bytes of "VnConfig.cfg".
//
// Header (32 bytes, little-endian):
//   magic "VNCFGSTR" (8 bytes), version (u32, 1), header size (u32, 32),
//   body size (u32), CRC-32 of the body (u32), generation (u32: counts the
//   writes), node count (u32).
// Body, node after node in path order:
//   depth (u32, 1..64), the ids (u32 each), item count (u32), then per item
//   id (u32), type (u32: 0 none, 1 integer, 2 text, 3 raw), attribute count
//   (u32, at most 64), {kind, value} pairs (u32 each), value size (u32, at
//   most 65536; 4 for an integer, text without terminator), value bytes.
// A file that breaks any of these rules is refused as a whole.
#pragma once

#include <cstdint>
#include <string>

#include "config_tree.h"

namespace kov {

constexpr char kConfigFileMagic[8] = {'V', 'N', 'C', 'F', 'G', 'S', 'T', 'R'};
constexpr uint32_t kConfigFileVersion = 1;
constexpr uint32_t kConfigHeaderSize = 32;
constexpr uint32_t kGenerationOffset = 24;  // the generation's place in the header
constexpr uint32_t kMaxAttributesPerItem = 64;
constexpr uint32_t kMaxConfigFileSize = 64u << 20;

std::string SerializeConfig(const ConfigTree& tree, uint32_t generation);

// kCfgOk with the tree and its generation, or kCfgErrBadFile.
int ParseConfig(const std::string& bytes, ConfigTree* tree, uint32_t* generation);

}  // namespace kov
