// The configuration manager's objects with one allocation failing inside an
// operation, at every allocation the operation makes in turn: the operation
// answers kCfgErrInternal (or succeeds when the failure came after its work),
// the process goes on, and the file on disk holds the old or the new value,
// whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app_environment.h"
#include "app_manager.h"
#include "config_store.h"
#include "kov/appmgr.h"
#include "failing_allocations.h"
#include "kov_test/temp_dir.h"

namespace kov {
namespace {

// The bytes of `item` of node {0x4002, 2} on disk ("" when missing).
std::string StoredValue(const std::string& file, uint32_t item) {
  // Reads through ConfigStore directly, past the manager and its nodes, so what an open node
  // believes it wrote does not count.
  std::shared_ptr<ConfigStore> store;
  EXPECT_EQ(kCfgOk, ConfigStore::Open(file, &store));
  std::string text;
  // EXPECT_EQ above does not stop the function, so a failed Open gets here with a null store; the
  // failure is recorded and "" returned.
  if (store) {
    store->Read([&](const ConfigTree& tree) {
      auto node = tree.nodes.find(NodePath{0x4002, 2});
      // The tree is const, so operator[], which would insert, is not available; count comes first
      // because at() throws for a missing item.
      if (node != tree.nodes.end() && node->second.count(item)) text = node->second.at(item).bytes;
      return kCfgOk;
    });
  }
  return text;
}

// Builds the chain manager, environment, configuration manager once per test, before any
// allocation is made to fail. The scan client is attached because the environment gives no scan
// engine handle without one, and the CreateEnvObject case needs that handle.
class AppMgrBarrierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_.File("VnConfig.cfg");
    ConfigTree tree;
    // Items 7 and 8 start with the same bytes and differ only in type, so one pair of strings
    // serves both the WriteString and the WriteRaw checks.
    tree.nodes[{0x4002, 2}][7].type = ItemType::kText;
    tree.nodes[{0x4002, 2}][7].bytes = "old value";
    tree.nodes[{0x4002, 2}][8].type = ItemType::kRaw;
    tree.nodes[{0x4002, 2}][8].bytes = "old value";
    ASSERT_EQ(kCfgOk, ConfigStore::Replace(file_, tree));
    manager_ = new AppManager();
    ASSERT_EQ(kCfgOk, manager_->SetConfigFile(file_.c_str()));
    ASSERT_EQ(kCfgOk, manager_->CreateAppEnv(&env_, 0x4002, 0, nullptr));
    void* cfg = nullptr;
    ASSERT_EQ(kCfgOk, env_->GetConfig()->QueryInterface(VNIID_IVNCfgMgr, &cfg));
    cfg_ = static_cast<IVNCfgMgr*>(cfg);
    client_ = new ScanClient();
    VNClientPair pair = {1, client_};
    ASSERT_EQ(kCfgOk, env_->AttachClient(&pair));
  }
  void TearDown() override {
    // gtest runs TearDown even after a fatal failure in SetUp, so each pointer may still be null.
    if (client_) client_->Release();
    if (cfg_) cfg_->Release();
    if (env_) env_->Release();
    if (manager_) manager_->Release();
  }

  IVNConfigNode* OpenNode(uint32_t flags) {
    const uint32_t path[] = {0x4002, 2, 0};
    IVNConfigNode* node = nullptr;
    EXPECT_EQ(kCfgOk, cfg_->OpenNode(path, &flags, nullptr, &node));
    return node;
  }

  kov_test::TempDir dir_;
  std::string file_;
  AppManager* manager_ = nullptr;
  IVNAppEnv* env_ = nullptr;
  IVNCfgMgr* cfg_ = nullptr;
  ScanClient* client_ = nullptr;
};

TEST_F(AppMgrBarrierTest, AFailedAllocationInsideAnOperationIsAnErrorResult) {
  IVNConfigNode* node = OpenNode(kNodeRead | kNodeWrite);
  ASSERT_NE(nullptr, node);
  // Each operation with its object released again; `written`: the item that
  // it changes from "old value" to "new value" (text 7, raw 8), or 0.
  struct Case {
    const char* name;
    uint32_t written;
    std::function<int()> run;
  } cases[] = {
      {"CreateEnvObject (the scan middle layer)", 0,
       [&] {
         IVNObject* object = nullptr;
         int result = env_->CreateEnvObject(kEnvScanMiddleLayer,
                                            env_->GetObjectHandle(kEnvScanEngineHandle, 0), &object);
         // Checks both directions: an error must leave the pointer null, and success must deliver
         // an object.
         EXPECT_EQ(result == kCfgOk, object != nullptr);
         if (object) object->Release();
         return result;
       }},
      {"OpenNode", 0,
       [&] {
         const uint32_t path[] = {0x4002, 2, 0};
         uint32_t flags = kNodeRead;
         IVNConfigNode* opened = nullptr;
         int result = cfg_->OpenNode(path, &flags, nullptr, &opened);
         EXPECT_EQ(result == kCfgOk, opened != nullptr);
         if (opened) opened->Release();
         return result;
       }},
      {"OpenSubNode", 0,
       [&] {
         IVNConfigNode* opened = nullptr;
         int result = env_->GetConfig()->OpenSubNode(2, kNodeRead, nullptr, &opened);
         if (opened) opened->Release();
         return result;
       }},
      {"QueryInterface for the manager of the root", 0,
       [&] {
         void* cfg = nullptr;
         int result = env_->GetConfig()->QueryInterface(VNIID_IVNCfgMgr, &cfg);
         if (cfg) static_cast<IVNCfgMgr*>(cfg)->Release();
         return result;
       }},
      {"ReadString", 0,
       [&] {
         char text[64] = {};
         uint32_t size = sizeof(text);
         int result = node->ReadString(7, text, &size);
         if (result == kCfgOk) {
           EXPECT_STREQ("old value", text);
         }
         return result;
       }},
      {"ReadRaw", 0,
       [&] {
         char bytes[64];
         uint32_t size = sizeof(bytes);
         // Item 7 is a text; the plain run expects kCfgOk, so a raw read has to accept texts as
         // well.
         return node->ReadRaw(7, bytes, &size);
       }},
      {"SetItemAttribute", 0,
       [&] {
         uint32_t word = 9;
         // Changes an attribute and not the value, so `written` is 0 and the stored bytes are not
         // compared.
         return node->SetItemAttribute(7, 1, &word, sizeof(word));
       }},
      {"WriteString", 7, [&] { return node->WriteString(7, "new value", nullptr); }},
      {"WriteRaw", 8, [&] { return node->WriteRaw(8, "new value", 9); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int failures = 0;
    // Fails the first allocation, then the second, and so on. An operation that makes three
    // allocations runs four times: with 0, 1 and 2 one of them fails, with 3 none is left and the
    // plain run ends the loop.
    for (long allocation = 0;; ++allocation) {
      ASSERT_LT(allocation, 100000) << "the operation never finished without a failure";
      if (c.written) {
        // Restored before every run, because an earlier run may have succeeded despite its failed
        // allocation and left "new value" behind. The 9 is the length of the text without its
        // ending zero.
        ASSERT_EQ(kCfgOk, c.written == 7 ? node->WriteString(7, "old value", nullptr)
                                         : node->WriteRaw(8, "old value", 9));
      }
      // Only the operation may run between arming and StopFailingAllocations; the allocations of
      // StoredValue and of the later checks must not be the ones that fail.
      kov_test::FailAllocationAfter(allocation);
      int result = c.run();
      if (!kov_test::StopFailingAllocations()) {  // no allocation was left to fail: the plain run
        EXPECT_EQ(kCfgOk, result);
        if (c.written) {
          EXPECT_EQ("new value", StoredValue(file_, c.written));
        }
        break;
      }
      ++failures;
      EXPECT_TRUE(result == kCfgErrInternal || result == kCfgOk)
          << "allocation " << allocation << ": " << result;
      if (c.written) {
        // The result must agree with the disk: an error after the new value was stored fails here,
        // as does kCfgOk with the old one still there.
        EXPECT_EQ(result == kCfgOk ? "new value" : "old value", StoredValue(file_, c.written))
            << "allocation " << allocation;
      }
    }
    // With no allocation to fail, the first run would already be the plain one and the case would
    // prove nothing.
    EXPECT_GT(failures, 0) << "the operation allocates, so a failure was tried";
  }
  node->Release();
}

}  // namespace
}  // namespace kov
