// The default configuration holds every item the modules read, with values
// in their ranges.
#include <gtest/gtest.h>

#include <set>

#include "config_text.h"
#include "kov/appmgr.h"
#include "kov_test/temp_dir.h"

namespace kov {
namespace {

// Uses EXPECT because gtest's ASSERT macros work only in functions returning void. After a failed
// parse the returned tree is empty, so the lookups in the tests then fail as well.
ConfigTree LoadDefault() {
  ConfigTree tree;
  std::string text = kov_test::ReadFileText(KOV_DEFAULT_CONFIG_FILE);
  EXPECT_FALSE(text.empty()) << KOV_DEFAULT_CONFIG_FILE;
  std::string error;
  EXPECT_TRUE(ParseConfigText(text, &tree, &error)) << error;
  return tree;
}

// Answers null both for a missing node and for a missing item. The pointer leads into `tree`, so
// it is valid only while that tree lives and keeps the item.
const ConfigItem* Find(const ConfigTree& tree, const NodePath& path, uint32_t item) {
  auto node = tree.nodes.find(path);
  if (node == tree.nodes.end()) return nullptr;
  auto found = node->second.find(item);
  return found == node->second.end() ? nullptr : &found->second;
}

TEST(DefaultConfig, HoldsEveryItemTheModulesRead) {
  ConfigTree tree = LoadDefault();
  struct Case {
    NodePath path;
    uint32_t item;
    ItemType type;
    // Both ends are allowed: with 1 to 100, the value 0 fails and 100 passes. Text items carry 0,
    // 0, which the loop does not look at.
    int32_t low, high;  // range of an integer
  } cases[] = {
      {{1, 3}, 3, ItemType::kText, 0, 0},
      {{0x4002}, 10, ItemType::kInt, 0, 3},
      {{0x4002}, 11, ItemType::kInt, 0, 3},
      {{0x4002, 2}, 100, ItemType::kInt, 0, 1},
      {{0x4002, 2}, 200, ItemType::kInt, 0, 1},
      {{0x4002, 2}, 400, ItemType::kInt, 0, 1},
      {{0x4002, 2}, 101, ItemType::kInt, 0, 3},
      {{0x4002, 2}, 102, ItemType::kInt, 0, 3},
      {{0x4002, 2}, 109, ItemType::kInt, 0, 3},
      {{0x4002, 2}, 104, ItemType::kInt, 1, 100},
      {{0x4002, 2}, 115, ItemType::kInt, 0, 1},
      {{0x4002, 2}, 103, ItemType::kInt, 0, 1},
      {{0x4002, 2}, 112, ItemType::kInt, 0, 1},
      {{0x4002, 2}, 116, ItemType::kInt, INT32_MIN, INT32_MAX},
      {{0x4002, 2}, 208, ItemType::kInt, 0, 3},
      {{0x4002, 2}, 209, ItemType::kInt, 0, 3},
      {{0x4002, 2}, 217, ItemType::kInt, 0, 3},
      {{0x4002, 2}, 207, ItemType::kInt, 1, 100},
      {{0x4002, 2}, 221, ItemType::kInt, 0, 1},
      {{0x4002, 2}, 214, ItemType::kInt, 0, 1},
      {{0x4002, 2}, 220, ItemType::kInt, 0, 1},
      {{0x4002, 2}, 402, ItemType::kInt, 0, 11},
      {{0x4002, 2}, 401, ItemType::kInt, 1, 100},
      {{0x4002, 2}, 403, ItemType::kInt, 0, 1},
      {{0x4002, 2}, 405, ItemType::kInt, 0, 1},
      {{0xFFFFFFFF, 2, 3}, 97, ItemType::kInt, 0, 1},
      {{0xFFFFFFFF, 2, 3}, 130, ItemType::kText, 0, 0},
      {{0xFFFFFFFF, 2, 2}, 2, ItemType::kText, 0, 0},
      {{0xFFFFFFFF, 2, 4}, 2, ItemType::kText, 0, 0},
      {{0x400E}, 3, ItemType::kInt, 0, 1},
      {{0x400E}, 9, ItemType::kInt, 0, 1},
      {{0x400E}, 10, ItemType::kInt, 0, 3},
      {{0x400E}, 11, ItemType::kInt, 0, 3},
      {{0x400E}, 109, ItemType::kInt, 0, 3},
      {{0x400E}, 4, ItemType::kText, 0, 0},
      {{0x4001, 2}, 33, ItemType::kInt, 0, 1},
      {{0x400D}, 9, ItemType::kInt, 0, 1},
      {{0x400D}, 10, ItemType::kInt, 0, 3},
      {{0x400D}, 11, ItemType::kInt, 0, 3},
      {{0x400D}, 109, ItemType::kInt, 0, 3},
      {{0x400D}, 19, ItemType::kInt, 0, 1},
      {{0x400D}, 20, ItemType::kInt, 0, 1},
      {{0x4015, 2}, 53, ItemType::kInt, 0, 0x3F},
      {{0x4015, 2}, 54, ItemType::kText, 0, 0},
      {{0x4015, 2}, 10, ItemType::kInt, -1, 3},
      {{0x4015, 2}, 11, ItemType::kInt, -1, 3},
      {{0x4015, 2}, 109, ItemType::kInt, -1, 3},
  };
  for (const Case& c : cases) {
    const ConfigItem* item = Find(tree, c.path, c.item);
    // Stops the test at the first missing item, since the checks below dereference the pointer. A
    // wrong type or range is only recorded, so one run can report several of them.
    ASSERT_NE(nullptr, item) << "[" << NodePathText(c.path) << "] item " << c.item;
    EXPECT_EQ(c.type, item->type) << "[" << NodePathText(c.path) << "] item " << c.item;
    if (c.type == ItemType::kInt) {
      EXPECT_LE(c.low, item->number) << "[" << NodePathText(c.path) << "] item " << c.item;
      EXPECT_GE(c.high, item->number) << "[" << NodePathText(c.path) << "] item " << c.item;
    }
  }
  const ConfigItem* check = Find(tree, {1, 3}, 3);
  ASSERT_NE(nullptr, check);
  // Must come before the access to bytes[0].
  ASSERT_FALSE(check->bytes.empty());
  // Plain char may be signed, so the cast makes the comparison work on the byte value: 0xB2 counts
  // as 178 and falls outside 1 to 127.
  unsigned char first = static_cast<unsigned char>(check->bytes[0]);
  EXPECT_TRUE(first >= 1 && first <= 127) << "the item reader needs an ASCII check text";
}

TEST(DefaultConfig, EveryLevelPresetHasTheCurrentNodesSwitches) {
  ConfigTree tree = LoadDefault();
  // The two sets differ in four items: 15, 16 and 17 belong only to the file switches, 2 only to
  // the mail switches.
  const std::set<uint32_t> file_switches = {1,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                            12, 14, 15, 16, 17, 19, 20, 24, 25};
  const std::set<uint32_t> mail_switches = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 19, 20, 24, 25};
  // Each of the four level nodes has two preset nodes, so eight are checked. The third id selects
  // the set, 1 for file and 2 for mail.
  for (uint32_t level_node : {2u, 3u, 4u, 5u}) {
    struct Case {
      NodePath path;
      const std::set<uint32_t>* items;
    } cases[] = {{{0x4002, level_node, 1, 0x1001}, &file_switches},
                 {{0x4002, level_node, 2, 0x1001}, &mail_switches}};
    for (const Case& c : cases) {
      auto node = tree.nodes.find(c.path);
      // Has to stop the test, because the loop below dereferences the iterator.
      ASSERT_NE(tree.nodes.end(), node) << NodePathText(c.path);
      std::set<uint32_t> items;
      for (const auto& [id, item] : node->second) {
        items.insert(id);
        EXPECT_EQ(ItemType::kInt, item.type) << NodePathText(c.path) << " item " << id;
        EXPECT_TRUE(item.number == 0 || item.number == 1) << NodePathText(c.path) << " item " << id;
      }
      // The sets must be equal, so an extra item fails just as a missing one does. A switch added
      // to the presets in the default configuration has to be added to the set above too.
      EXPECT_EQ(*c.items, items) << NodePathText(c.path);
    }
    // This item sits in the parent node, one id shorter than the presets, and is separate from
    // their item 17. Only its presence is checked, not its type or value.
    EXPECT_NE(nullptr, Find(tree, {0x4002, level_node, 1}, 17)) << "NTFS streams of node " << level_node;
  }
}

}  // namespace
}  // namespace kov
