/*
 * Drives the configuration store against real files in a temporary folder. A test first writes a
 * tree with Replace, opens a shared store on that path and then goes through Read and Modify
 * callbacks, whose return code decides whether a change is kept. The file on disk is the common
 * state: it may be replaced or damaged while a store is open, and the store has to notice before
 * it reads or writes.
 */
#include "config_store.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "kov/appmgr.h"
#include "kov_test/temp_dir.h"

namespace kov {
namespace {

TEST(ConfigStore, OpenReportsMissingAndDamagedFiles) {
  kov_test::TempDir dir;
  std::shared_ptr<ConfigStore> store;
  EXPECT_EQ(kCfgErrNoFile, ConfigStore::Open(dir.File("none.cfg"), &store));
  ASSERT_TRUE(kov_test::WriteFileText(dir.File("bad.cfg"), "VNCFGSTR but not really"));
  EXPECT_EQ(kCfgErrBadFile, ConfigStore::Open(dir.File("bad.cfg"), &store));
  EXPECT_EQ(nullptr, store);
}

TEST(ConfigStore, ChangesSeenAfterTheFileIsReplaced) {
  kov_test::TempDir dir;
  std::string file = dir.File("VnConfig.cfg");
  ConfigTree tree;
  tree.nodes[{1}][1].type = ItemType::kInt;
  ASSERT_EQ(kCfgOk, ConfigStore::Replace(file, tree));
  std::shared_ptr<ConfigStore> store;
  ASSERT_EQ(kCfgOk, ConfigStore::Open(file, &store));
  // This edits the test's own tree; the open store can learn of the 8 only from the file.
  tree.nodes[{1}][1].number = 8;
  ASSERT_EQ(kCfgOk, ConfigStore::Replace(file, tree));
  int32_t seen = 0;
  store->Read([&](const ConfigTree& now) {
    seen = now.nodes.at({1}).at(1).number;
    return kCfgOk;
  });
  EXPECT_EQ(8, seen) << "a store reloads a file replaced behind its back";
}

TEST(ConfigStore, FailedChangeWritesNothingAndDamagedFileIsNotOverwritten) {
  kov_test::TempDir dir;
  std::string file = dir.File("VnConfig.cfg");
  ConfigTree tree;
  tree.nodes[{1}][1].type = ItemType::kInt;
  ASSERT_EQ(kCfgOk, ConfigStore::Replace(file, tree));
  std::shared_ptr<ConfigStore> store;
  ASSERT_EQ(kCfgOk, ConfigStore::Open(file, &store));
  std::string before = kov_test::ReadFileText(file);
  EXPECT_EQ(kCfgErrLocked, store->Modify([](ConfigTree* t) {
    // The edit empties the tree before it reports the error, so a store that saved regardless
    // would change the file.
    t->nodes.clear();
    return kCfgErrLocked;
  }));
  EXPECT_EQ(before, kov_test::ReadFileText(file));

  ASSERT_TRUE(kov_test::WriteFileText(file, before.substr(0, before.size() - 2)));
  // The callback itself succeeds, so the error must come from loading the shortened file again
  // before the edit is written.
  EXPECT_EQ(kCfgErrBadFile, store->Modify([](ConfigTree*) { return kCfgOk; }));
  EXPECT_EQ(before.substr(0, before.size() - 2), kov_test::ReadFileText(file));
}

TEST(ConfigStore, ThreadsWritingAtOnceLoseNoUpdate) {
  kov_test::TempDir dir;
  std::string file = dir.File("VnConfig.cfg");
  ConfigTree tree;
  tree.nodes[{1}];
  ASSERT_EQ(kCfgOk, ConfigStore::Replace(file, tree));
  std::shared_ptr<ConfigStore> store;
  ASSERT_EQ(kCfgOk, ConfigStore::Open(file, &store));
  std::vector<std::thread> writers;
  for (uint32_t t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (uint32_t i = 0; i < 10; ++i) {
        store->Modify([&](ConfigTree* edit) {
          // Thread t uses the ids t * 100 to t * 100 + 9, so thread 3 writes 300 to 309 and no two
          // threads share an id. Four times ten gives the 40 items expected below; fewer means
          // that one writer overwrote another's tree.
          edit->nodes[{1}][t * 100 + i].type = ItemType::kInt;
          return kCfgOk;
        });
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  size_t items = 0;
  store->Read([&](const ConfigTree& now) {
    items = now.nodes.at({1}).size();
    return kCfgOk;
  });
  EXPECT_EQ(40u, items);
  EXPECT_FALSE(kov_test::FileExists(file + ".new"));
}

}  // namespace
}  // namespace kov
