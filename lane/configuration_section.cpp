// VNAPPMGR.DLL as the modules reach it: the item reader g_CfgMamanger loads
// the library by name and reads every item of the suite's default
// configuration through the manager's chain of objects.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config_store.h"
#include "config_text.h"
#include "kov/appmgr.h"
#include "kov/cfg_manager.h"
#include "kov_test/temp_dir.h"

namespace lane {
namespace {

// A node path as the item reader takes it: the ids, then 0.
std::vector<uint32_t> ReaderPath(const kov::NodePath& path) {
  // The vector owns the words, so a caller must keep it alive while the reader uses its data().
  // Ids {5, 2} become {5, 2, 0}, and an empty path still yields one word, 0.
  std::vector<uint32_t> words(path.begin(), path.end());
  words.push_back(0);
  return words;
}

// Each test starts from a freshly written configuration file, and tree_ keeps what went into it as
// the expected values.
class LaneConfigurationTest : public ::testing::Test {
 protected:
  // A failed ASSERT ends SetUp and GoogleTest skips the test body but still runs TearDown, so
  // Uninitialize is called even when Initialize was not reached.
  void SetUp() override {
    const std::string text = kov_test::ReadFileText(KOV_DEFAULT_CONFIG_FILE);
    ASSERT_FALSE(text.empty()) << KOV_DEFAULT_CONFIG_FILE;
    std::string error;
    ASSERT_TRUE(kov::ParseConfigText(text, &tree_, &error)) << error;
    ASSERT_EQ(kov::kCfgOk, kov::ConfigStore::Replace(product_.DataFile("VnConfig.cfg"), tree_));
    ASSERT_EQ(1, kov::g_CfgMamanger.Initialize("Kov", 0));
  }
  void TearDown() override { kov::g_CfgMamanger.Uninitialize(); }

  // Members are built before SetUp and destroyed after TearDown, so the product folders outlast
  // the reader's use of them.
  kov_test::ProductFolders product_{"Kov"};
  kov::ConfigTree tree_;
};

TEST_F(LaneConfigurationTest, ItemReaderReadsEveryDefaultItem) {
  int numbers = 0, texts = 0;
  for (const auto& node : tree_.nodes) {
    const std::vector<uint32_t> path = ReaderPath(node.first);
    const std::string where = kov::NodePathText(node.first);
    for (const auto& entry : node.second) {
      const kov::ConfigItem& item = entry.second;
      if (item.type == kov::ItemType::kInt) {
        // The fallback must differ from the stored number, or a failed read would pass as a good
        // one: a stored 12345 takes 54321, any other number takes 12345.
        const int fallback = item.number == 12345 ? 54321 : 12345;
        EXPECT_EQ(item.number, kov::g_CfgMamanger.GetItemInt(path.data(), entry.first, fallback))
            << "[" << where << "] " << entry.first;
        ++numbers;
      } else if (item.type == kov::ItemType::kText) {
        char buffer[1024] = "";
        const int length =
            kov::g_CfgMamanger.GetItemString(path.data(), entry.first, "?", buffer, sizeof(buffer));
        // The buffer is read up to its first zero byte, so a default text compares equal only if
        // it fits in 1023 characters and holds no zero byte.
        EXPECT_EQ(item.bytes, std::string(buffer)) << "[" << where << "] " << entry.first;
        EXPECT_EQ(static_cast<int>(item.bytes.size()), length) << "[" << where << "] " << entry.first;
        ++texts;
      }
    }
  }
  // Without these counts an empty tree, or one with only other item types, would pass with nothing
  // compared.
  EXPECT_GT(numbers, 0);
  EXPECT_GT(texts, 0);
}

// The first unlocked item of `type` in the default configuration.
bool FirstUnlocked(const kov::ConfigTree& tree, kov::ItemType type, kov::NodePath* path, uint32_t* item) {
  // The search stops at the first match. With no match, path and item keep the caller's values, so
  // the result must be checked before they are used.
  for (const auto& node : tree.nodes)
    for (const auto& entry : node.second)
      if (entry.second.type == type && !entry.second.Locked()) {
        *path = node.first;
        *item = entry.first;
        return true;
      }
  return false;
}

TEST_F(LaneConfigurationTest, ItemReaderWritesThroughTheManager) {
  kov::NodePath number_node, text_node;
  uint32_t number_item = 0, text_item = 0;
  ASSERT_TRUE(FirstUnlocked(tree_, kov::ItemType::kInt, &number_node, &number_item));
  ASSERT_TRUE(FirstUnlocked(tree_, kov::ItemType::kText, &text_node, &text_item));
  // Adding 7 makes the new number differ from the default, say 17 for 10, so a write that changed
  // nothing cannot pass.
  const int new_number = tree_.nodes[number_node][number_item].number + 7;
  const std::string new_text = "written by the i686 lane";
  const std::vector<uint32_t> number_path = ReaderPath(number_node);
  const std::vector<uint32_t> text_path = ReaderPath(text_node);
  EXPECT_EQ(1, kov::g_CfgMamanger.SetItemInt(number_path.data(), number_item, new_number));
  EXPECT_EQ(new_number, kov::g_CfgMamanger.GetItemInt(number_path.data(), number_item, -1));
  EXPECT_EQ(1, kov::g_CfgMamanger.SetItemString(text_path.data(), text_item, new_text.c_str()));
  char buffer[64] = "";
  EXPECT_EQ(static_cast<int>(new_text.size()),
            kov::g_CfgMamanger.GetItemString(text_path.data(), text_item, "", buffer, sizeof(buffer)));
  EXPECT_EQ(new_text, buffer);

  // The file itself holds both, read back without the library.
  std::shared_ptr<kov::ConfigStore> store;
  ASSERT_EQ(kov::kCfgOk, kov::ConfigStore::Open(product_.DataFile("VnConfig.cfg"), &store));
  ASSERT_TRUE(store);
  kov::ConfigTree written;
  // The callback copies the tree so that it can be examined after Read returns.
  ASSERT_EQ(kov::kCfgOk, store->Read([&](const kov::ConfigTree& tree) {
    written = tree;
    return kov::kCfgOk;
  }));
  EXPECT_EQ(new_number, written.nodes[number_node][number_item].number);
  EXPECT_EQ(new_text, written.nodes[text_node][text_item].bytes);
}

}  // namespace
}  // namespace lane
