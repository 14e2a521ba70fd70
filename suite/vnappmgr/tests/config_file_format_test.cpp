/*
 * Runs the configuration file codec in memory, with no disk access: a tree is serialized, and the
 * bytes are parsed back as they are or spoiled first. SampleTree feeds the round trip and the
 * damaged-file cases, while the body cases patch a tree of one integer, whose field offsets are
 * easy to count. Damage under a stale checksum and damage under a correct one are tested apart,
 * because a checksum mismatch would hide the rules on the body.
 */
#include "config_file_format.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>

#include "kov/appmgr.h"

namespace kov {
namespace {

// Covers the shapes a round trip could lose: a negative number, text, raw bytes, an item with an
// attribute but no value, ids up to 0xFFFFFFFF and an empty node.
ConfigTree SampleTree() {
  ConfigTree tree;
  ConfigItem number;
  number.type = ItemType::kInt;
  number.number = -5;
  number.attributes[kAttrFlags] = kAttrLocked;
  ConfigItem text;
  text.type = ItemType::kText;
  text.bytes = "Ostrel";
  ConfigItem raw;
  raw.type = ItemType::kRaw;
  // The explicit length keeps the zero byte; built from the literal alone, the string would end
  // after the first byte.
  raw.bytes = std::string("\x01\x00\xFF", 3);
  ConfigItem bare;
  bare.attributes[kAttrOrigin] = 7;
  tree.nodes[{1, 3}][3] = text;
  tree.nodes[{0x4002, 2}][100] = number;
  tree.nodes[{0x4002, 2}][7] = raw;
  tree.nodes[{0xFFFFFFFF, 2, 3}][0] = bare;
  tree.nodes[{5}];  // a node without items
  return tree;
}

void PutWordAt(std::string* bytes, size_t offset, uint32_t value) { memcpy(&(*bytes)[offset], &value, 4); }

TEST(ConfigFileFormat, RoundTripKeepsEveryNodeItemAndAttribute) {
  ConfigTree tree = SampleTree();
  ConfigTree parsed;
  uint32_t generation = 0;
  ASSERT_EQ(kCfgOk, ParseConfig(SerializeConfig(tree, 42), &parsed, &generation));
  EXPECT_EQ(42u, generation);
  EXPECT_EQ(tree.nodes, parsed.nodes);
}

TEST(ConfigFileFormat, RefusesDamagedAndForeignFiles) {
  const std::string good = SerializeConfig(SampleTree(), 1);
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string flipped = good;
  // Flipping one bit leaves the length as it was, so the content itself has to give the damage
  // away.
  flipped[flipped.size() / 2 + 16] ^= 0x20;
  std::string wrong_version = good;
  PutWordAt(&wrong_version, 8, 2);
  std::string random;
  for (int i = 0; i < 4096; ++i) random += static_cast<char>((i * 7919 + 13) & 0xFF);
  std::string random_with_magic = good.substr(0, 8) + random;
  std::string trailing = good + "x";
  const Case cases[] = {
      {"empty", ""},
      {"header only in part", good.substr(0, 20)},
      {"truncated body", good.substr(0, good.size() - 3)},
      {"one bit changed", flipped},
      {"newer version", wrong_version},
      {"random bytes", random},
      {"random after the magic", random_with_magic},
      {"bytes after the end", trailing},
      {"text file", "[1 3]\n3 = text \"x\"\n"},
  };
  for (const Case& c : cases) {
    ConfigTree tree;
    tree.nodes[{9}];
    EXPECT_EQ(kCfgErrBadFile, ParseConfig(c.bytes, &tree, nullptr)) << c.name;
    EXPECT_EQ(1u, tree.nodes.count({9})) << c.name << ": the tree must stay as it was";
  }
}

// Files whose checksum is right but whose body breaks the rules.
TEST(ConfigFileFormat, RefusesInconsistentBodies) {
  struct Case {
    const char* name;
    ConfigTree tree;
    size_t offset;  // into the body
    uint32_t value;
  };
  ConfigTree one_int;
  one_int.nodes[{7}][1].type = ItemType::kInt;
  // Body of one_int: depth, id, item count, item id, type, attribute count, size, value.
  const Case cases[] = {
      {"depth 0", one_int, 0, 0},
      {"depth 65", one_int, 0, 65},
      {"node id 0", one_int, 4, 0},
      {"unknown type", one_int, 16, 9},
      {"integer of 3 bytes", one_int, 24, 3},
      {"huge attribute count", one_int, 20, 0xFFFFFFFF},
      {"huge value size", one_int, 24, 0x7FFFFFFF},
      {"huge item count", one_int, 8, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    std::string bytes = SerializeConfig(c.tree, 1);
    std::string body = bytes.substr(kConfigHeaderSize);
    PutWordAt(&body, c.offset, c.value);
    std::string patched = bytes.substr(0, kConfigHeaderSize) + body;
    // The word at offset 20 of the header is the CRC-32 of the body. Recomputing it lets the
    // patched file past the checksum, so the refusal has to come from the body's own rules. In
    // "integer of 3 bytes", for example, offset 24 is the size word, after six words of 4 bytes.
    PutWordAt(&patched, 20,
              static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    ConfigTree tree;
    EXPECT_EQ(kCfgErrBadFile, ParseConfig(patched, &tree, nullptr)) << c.name;
  }
}

}  // namespace
}  // namespace kov
