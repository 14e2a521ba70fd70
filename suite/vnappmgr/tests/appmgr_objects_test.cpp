// VNAPPMGR.DLL as the modules see it: loaded by name, walked from the module
// object down to nodes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "config_file_format.h"
#include "config_store.h"
#include "kov/app_manager_loader.h"
#include "kov/appmgr.h"
#include "kov_test/temp_dir.h"

namespace kov {
namespace {

// Each call builds a fresh, equal tree, so a test can store one and use another, with its own
// changes applied, as the expected content. Indexing creates nodes and items on first use.
ConfigTree TestTree() {
  ConfigTree tree;
  // No test opens this node; it is there so that comparisons of the whole tree notice when a write
  // drops unrelated data.
  tree.nodes[{1, 3}][3].type = ItemType::kText;
  tree.nodes[{1, 3}][3].bytes = "check";
  ConfigItem& level = tree.nodes[{0x4002}][10];
  level.type = ItemType::kInt;
  level.number = 2;
  ConfigItem& on = tree.nodes[{0x4002, 2}][100];
  on.type = ItemType::kInt;
  on.number = 1;
  ConfigItem& name = tree.nodes[{0x4002, 2}][5];
  name.type = ItemType::kText;
  // Twelve characters, so 13 bytes with the ending zero: the size the read tests expect.
  name.bytes = "Notes|Office";
  ConfigItem& locked = tree.nodes[{0x4002, 2}][101];
  locked.type = ItemType::kInt;
  locked.number = 3;
  locked.attributes[kAttrFlags] = kAttrLocked;
  tree.nodes[{0x4001, 2}][33].type = ItemType::kInt;
  tree.nodes[{0x4001, 2}][33].number = 1;
  tree.nodes[{0xFFFFFFFF, 2, 3}][97].type = ItemType::kInt;
  tree.nodes[{0xFFFFFFFF, 2, 3}][97].number = 1;
  return tree;
}

// The manager with one test file, down to the CfgMgr of application 0x4002.
class AppMgrTest : public ::testing::Test {
 protected:
  // The order matters: the file must exist before SetConfigFile reads it, and CreateAppEnv refuses
  // to work without a usable file. GetConfig's pointer is used without a Release; the one from
  // QueryInterface carries a reference that TearDown gives back.
  void SetUp() override {
    file_ = dir_.File("VnConfig.cfg");
    ASSERT_EQ(kCfgOk, ConfigStore::Replace(file_, TestTree()));
    ASSERT_EQ(kLoadOk, LoadAppManager(nullptr, &library_, &app_mgr_, nullptr));
    ASSERT_EQ(kCfgOk, app_mgr_->SetConfigFile(file_.c_str()));
    ASSERT_EQ(kCfgOk, app_mgr_->CreateAppEnv(&env_, 0x4002, 0, kDescriptor));
    ASSERT_NE(nullptr, env_->GetConfig());
    void* cfg = nullptr;
    ASSERT_EQ(kCfgOk, env_->GetConfig()->QueryInterface(VNIID_IVNCfgMgr, &cfg));
    cfg_ = static_cast<IVNCfgMgr*>(cfg);
  }
  // Runs before the members are destroyed, so library_ still holds the DLL while the objects' code
  // runs their last Release.
  void TearDown() override {
    if (cfg_) cfg_->Release();
    if (env_) env_->Release();
    if (app_mgr_) app_mgr_->Release();
  }
  IVNConfigNode* Open(std::initializer_list<uint32_t> ids, uint32_t flags = kNodeRead | kNodeWrite) {
    // Zero-filled, so the ids copied in are followed by the closing 0 as long as fewer than
    // kNodePathWords are given. OpenNode gets the address of this function's own copy of flags, so
    // what it writes back is not seen by the caller.
    uint32_t path[kNodePathWords] = {};
    size_t i = 0;
    for (uint32_t id : ids) path[i++] = id;
    IVNConfigNode* node = nullptr;
    EXPECT_EQ(kCfgOk, cfg_->OpenNode(path, &flags, kDescriptor, &node));
    return node;
  }

  static constexpr uint32_t kDescriptor[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x4002};
  kov_test::TempDir dir_;
  std::string file_;
  ScopedLibrary library_;
  IVNAppMgr* app_mgr_ = nullptr;
  IVNAppEnv* env_ = nullptr;
  IVNCfgMgr* cfg_ = nullptr;
};
// Before C++17 a static constexpr array whose address is taken, as when it is passed to OpenNode,
// needs this definition outside the class, or linking fails.
constexpr uint32_t AppMgrTest::kDescriptor[4];

TEST(AppMgrModule, CreatesItsTwoClassesAndAnswersTheirInterfaces) {
  ScopedLibrary library(LoadLibraryA(kAppMgrLibrary));
  ASSERT_TRUE(library);
  // The step through void* avoids compiler warnings about casting between unrelated function
  // types.
  auto get_module = reinterpret_cast<GetVNModuleFn>(
      reinterpret_cast<void*>(GetProcAddress(library.Get(), kAppMgrModuleExport)));
  ASSERT_NE(nullptr, get_module) << "export _GetVNModule@0";
  IVNModule* module = get_module();
  ASSERT_NE(nullptr, module);
  struct Case {
    uint32_t class_id;
    uint32_t good_iid;
  } cases[] = {{VNID_VNAppMgr, VNIID_IVNAppMgr}, {VNID_ScanClient, VNIID_IVNScanClient}};
  for (const Case& c : cases) {
    IVNObject* object = nullptr;
    ASSERT_EQ(kCfgOk, module->CreateObject(c.class_id, nullptr, &object)) << "class " << c.class_id;
    void* interface_pointer = nullptr;
    EXPECT_EQ(kCfgOk, object->QueryInterface(c.good_iid, &interface_pointer)) << "class " << c.class_id;
    ASSERT_NE(nullptr, interface_pointer);
    // Points at itself only to be non-null, so that the null expected below shows the failed call
    // cleared it.
    void* other = &other;
    EXPECT_EQ(kCfgErrNoInterface, object->QueryInterface(0x77, &other)) << "class " << c.class_id;
    EXPECT_EQ(nullptr, other);
    // The interface holds its own reference: the object outlives its creator's.
    EXPECT_EQ(1, object->Release());
    // Release answers the number of references left. Creation and the good QueryInterface made
    // two, the refused one for 0x77 added none, so the results are 1 and then 0.
    EXPECT_EQ(0, static_cast<IVNObject*>(interface_pointer)->Release());
  }
  IVNObject* object = reinterpret_cast<IVNObject*>(&library);  // not null before the call
  EXPECT_EQ(kCfgErrNotAvailable, module->CreateObject(3, nullptr, &object));
  EXPECT_EQ(nullptr, object);
  // The second argument must be null: the same class that was created above is refused when a
  // pointer is passed there.
  EXPECT_EQ(kCfgErrInvalidArg, module->CreateObject(VNID_VNAppMgr, &object, &object));
}

TEST(AppMgrSetConfigFile, RefusesMissingDamagedAndForeignFiles) {
  kov_test::TempDir dir;
  // The valid image is also the source of the truncated case, which lacks just its last byte and
  // must still be recognised as damaged.
  std::string good = SerializeConfig(TestTree(), 1);
  struct Case {
    const char* name;
    bool create;
    std::string bytes;
    int expected;
  } cases[] = {
      {"missing", false, "", kCfgErrNoFile},
      {"empty", true, "", kCfgErrBadFile},
      {"truncated", true, good.substr(0, good.size() - 1), kCfgErrBadFile},
      {"random", true, std::string(300, '\x5A'), kCfgErrBadFile},
      {"an INI file", true, "[DEBUG]\r\nLEVEL=1\r\n", kCfgErrBadFile},
      {"good", true, good, kCfgOk},
  };
  ScopedLibrary library;
  IVNAppMgr* app_mgr = nullptr;
  ASSERT_EQ(kLoadOk, LoadAppManager(nullptr, &library, &app_mgr, nullptr));
  int n = 0;
  for (const Case& c : cases) {
    // A new name for each case, so the missing file is really missing and no case sees the bytes
    // of another.
    std::string file = dir.File("cfg" + std::to_string(n++) + ".cfg");
    if (c.create) {
      ASSERT_TRUE(kov_test::WriteFileText(file, c.bytes));
    }
    EXPECT_EQ(c.expected, app_mgr->SetConfigFile(file.c_str())) << c.name;
    IVNAppEnv* env = nullptr;
    // After a refused file the manager has no file at all, so the answer is kCfgErrNoFile even
    // where SetConfigFile said kCfgErrBadFile. The good file comes last; the loop therefore does
    // not test a refusal that follows a success.
    EXPECT_EQ(c.expected == kCfgOk ? kCfgOk : kCfgErrNoFile, app_mgr->CreateAppEnv(&env, 0x4002, 0, nullptr))
        << c.name;
    EXPECT_EQ(c.expected == kCfgOk, env != nullptr) << c.name << ": environment without a usable file";
    if (env) env->Release();
    if (c.create) {
      // Neither a refused nor an accepted file may be rewritten by being loaded.
      EXPECT_EQ(c.bytes, kov_test::ReadFileText(file)) << c.name << ": the file must stay untouched";
    }
  }
  EXPECT_EQ(kCfgErrInvalidArg, app_mgr->SetConfigFile(nullptr));
  app_mgr->Release();
}

TEST_F(AppMgrTest, NodePathsMustEndWithinSixtyFiveWords) {
  // Holds no 0 anywhere. The eight words past the limit keep a reader that goes slightly too far
  // inside the array, so it would fail on the expected result rather than on stray memory.
  uint32_t too_long[kNodePathWords + 8];
  for (uint32_t& id : too_long) id = 7;
  uint32_t longest[kNodePathWords];
  for (uint32_t& id : longest) id = 7;
  // The 0 takes index 64, after ids at 0 to 63: the longest well-formed path. It passes the form
  // check and fails only in the lookup, hence kCfgErrNoNode and not kCfgErrBadPath.
  longest[kNodePathWords - 1] = 0;
  const uint32_t empty[] = {0};
  struct Case {
    const char* name;
    const uint32_t* path;
    int expected;
  } cases[] = {
      {"null", nullptr, kCfgErrInvalidArg},
      {"empty", empty, kCfgErrBadPath},
      {"65 ids without the closing 0", too_long, kCfgErrBadPath},
      {"64 ids and 0, not in the file", longest, kCfgErrNoNode},
  };
  for (const Case& c : cases) {
    uint32_t flags = kNodeRead;
    // An address that is never followed; it only makes the pointer non-null, so a failed OpenNode
    // has to clear it.
    IVNConfigNode* node = reinterpret_cast<IVNConfigNode*>(&flags);
    EXPECT_EQ(c.expected, cfg_->OpenNode(c.path, &flags, kDescriptor, &node)) << c.name;
    EXPECT_EQ(nullptr, node) << c.name;
  }
}

TEST_F(AppMgrTest, ReadsAnswerSizeQueriesAndRefuseWrongTypes) {
  IVNConfigNode* node = Open({0x4002, 2});
  ASSERT_NE(nullptr, node);
  int32_t number = 99;
  uint32_t size = 4;
  EXPECT_EQ(kCfgOk, node->ReadInt(100, &number, &size));
  EXPECT_EQ(1, number);
  uint32_t raw_size = 0;
  // A null buffer with size 0 asks for the size. The answer is kCfgMoreData, not kCfgOk, and the
  // size counts the ending zero.
  EXPECT_EQ(kCfgMoreData, node->ReadRaw(5, nullptr, &raw_size));
  EXPECT_EQ(sizeof("Notes|Office"), raw_size);
  char text[64];
  // 5 is less than the 13 bytes needed, so the call must report 13 and copy nothing, not even a
  // shortened text.
  size = 5;
  memset(text, 'x', sizeof(text));
  EXPECT_EQ(kCfgMoreData, node->ReadString(5, text, &size)) << "buffer too small";
  EXPECT_EQ(13u, size);
  EXPECT_EQ('x', text[0]) << "a failed read leaves the buffer alone";
  size = sizeof(text);
  EXPECT_EQ(kCfgOk, node->ReadString(5, text, &size));
  EXPECT_STREQ("Notes|Office", text);

  struct Case {
    const char* name;
    int result;
    int expected;
  };
  number = 99;
  // The calls run here, in the order written, while the array is initialised; the loop below only
  // compares their results. `number` is set to 99 first so that the check after the loop covers
  // all the failed ReadInt calls.
  const Case cases[] = {
      {"ReadInt of a text", node->ReadInt(5, &number, nullptr), kCfgErrType},
      {"ReadString of an integer", node->ReadString(100, text, &size), kCfgErrType},
      {"ReadInt of a missing item", node->ReadInt(12345, &number, nullptr), kCfgErrNoItem},
      {"WriteInt over a text", node->WriteInt(5, 1), kCfgErrType},
      {"WriteInt of a locked item", node->WriteInt(101, 0), kCfgErrLocked},
      {"LockItem of a missing item", node->LockItem(12345), kCfgErrNoItem},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, c.result) << c.name;
  EXPECT_EQ(99, number) << "failed reads leave the value alone";
  node->Release();
}

TEST_F(AppMgrTest, WritesReachTheFileAndKeepEverythingElse) {
  IVNConfigNode* node = Open({0x4002, 2});
  ASSERT_NE(nullptr, node);
  EXPECT_EQ(kCfgOk, node->WriteInt(100, 0));
  EXPECT_EQ(kCfgOk, node->WriteInt(777, 5)) << "a new item";
  // The length limits what is stored: 3 of "abcdef" keeps "abc". A null length, as in the next
  // WriteString, means the text up to its ending zero.
  uint32_t length = 3;
  EXPECT_EQ(kCfgOk, node->WriteString(6, "abcdef", &length));
  EXPECT_EQ(3u, length);
  // kCfgMaxValueSize characters are one byte too many as a text, because the ending zero counts.
  // WriteRaw gets the same excess by asking for one byte more, which is still readable because
  // std::string keeps a zero after its data.
  std::string huge(kCfgMaxValueSize, 'a');
  EXPECT_EQ(kCfgErrTooLarge, node->WriteString(5, huge.c_str(), nullptr));
  EXPECT_EQ(kCfgErrTooLarge, node->WriteRaw(8, huge.data(), kCfgMaxValueSize + 1));
  EXPECT_EQ(kCfgOk, node->CommitNode());
  node->Release();

  std::shared_ptr<ConfigStore> store;
  ASSERT_EQ(kCfgOk, ConfigStore::Open(file_, &store));
  // Compares the whole tree, so a lost or extra item anywhere fails too. Items 5 and 8 get no
  // change here because their writes were refused as too large.
  ConfigTree expected = TestTree();
  expected.nodes[{0x4002, 2}][100].number = 0;
  expected.nodes[{0x4002, 2}][777].type = ItemType::kInt;
  expected.nodes[{0x4002, 2}][777].number = 5;
  expected.nodes[{0x4002, 2}][6].type = ItemType::kText;
  expected.nodes[{0x4002, 2}][6].bytes = "abc";
  store->Read([&](const ConfigTree& tree) {
    EXPECT_EQ(expected.nodes, tree.nodes);
    return kCfgOk;
  });
}

TEST_F(AppMgrTest, LockingAttributesAndReadOnlyNodes) {
  IVNConfigNode* node = Open({0x4002, 2});
  ASSERT_NE(nullptr, node);
  // Item 101 starts locked with the value 3. Unlocking must let the write through, and locking
  // again must bring the refusal back.
  EXPECT_EQ(kCfgOk, node->UnlockItem(101));
  EXPECT_EQ(kCfgOk, node->WriteInt(101, 1));
  EXPECT_EQ(kCfgOk, node->LockItem(101));
  uint32_t flags = 0, size = 4;
  EXPECT_EQ(kCfgOk, node->GetItemAttribute(101, kAttrFlags, &flags, &size));
  EXPECT_EQ(kAttrLocked, flags & kAttrLocked);
  EXPECT_EQ(kCfgErrLocked, node->WriteInt(101, 2));
  uint32_t never_set = 5;
  // An attribute that was never set on an existing item reads as 0 with kCfgOk; it is not an
  // error, and the 5 must be overwritten.
  EXPECT_EQ(kCfgOk, node->GetItemAttribute(100, 9, &never_set, &size));
  EXPECT_EQ(0u, never_set);
  uint32_t origin = 7;
  EXPECT_EQ(kCfgOk, node->SetItemAttribute(0, kAttrOrigin, &origin, 4)) << "creates item 0 without a value";
  // Attributes are four bytes wide, so a size of 2 is refused.
  EXPECT_EQ(kCfgErrInvalidArg, node->SetItemAttribute(0, kAttrOrigin, &origin, 2));
  int32_t number = 0;
  // Item 0 now exists through its attribute but holds no integer, so the answer is kCfgErrType and
  // not kCfgErrNoItem.
  EXPECT_EQ(kCfgErrType, node->ReadInt(0, &number, nullptr));
  node->Release();

  IVNConfigNode* read_only = Open({0x4002, 2}, kNodeRead);
  ASSERT_NE(nullptr, read_only);
  EXPECT_EQ(kCfgErrAccess, read_only->WriteInt(100, 0));
  read_only->Release();
}

TEST_F(AppMgrTest, CreateFlagMakesMissingNodesWithTheirFirstWrite) {
  uint32_t path[] = {0x4002, 9, 9, 0};
  // Without the create flag a missing node is an error; the loop below opens the same path with
  // kItemReaderAccess and succeeds.
  uint32_t flags = kNodeRead;
  IVNConfigNode* node = nullptr;
  EXPECT_EQ(kCfgErrNoNode, cfg_->OpenNode(path, &flags, kDescriptor, &node));
  const std::string before = kov_test::ReadFileText(file_);
  // The first pass sets an attribute but writes no value, so the file stays as it was and the
  // second pass must again be told kNodeCreated. Only the second pass writes a value.
  for (int open = 0; open < 2; ++open) {
    // Set again for each open because OpenNode writes kNodeCreated back into it.
    flags = kItemReaderAccess;
    ASSERT_EQ(kCfgOk, cfg_->OpenNode(path, &flags, kDescriptor, &node)) << "open " << open;
    EXPECT_EQ(kItemReaderAccess | kNodeCreated, flags) << "open " << open;
    uint32_t origin = kOriginCreatedByClient, read_back = 0, size = 4;
    EXPECT_EQ(kCfgOk, node->SetItemAttribute(0, kAttrOrigin, &origin, 4)) << "open " << open;
    // The node answers with the attribute from its own pending state; the file does not hold it
    // yet.
    EXPECT_EQ(kCfgOk, node->GetItemAttribute(0, kAttrOrigin, &read_back, &size)) << "open " << open;
    EXPECT_EQ(origin, read_back) << "open " << open;
    int32_t number = 0;
    EXPECT_EQ(kCfgErrNoItem, node->ReadInt(1, &number, nullptr)) << "open " << open;
    if (open == 1) {
      // This first value is what puts the node into the file, together with the attribute set
      // before it.
      EXPECT_EQ(kCfgOk, node->WriteInt(1, 42));
    }
    node->Release();
    if (open == 0) {
      EXPECT_EQ(before, kov_test::ReadFileText(file_)) << "opening and reading wrote nothing";
    }
  }
  flags = kItemReaderAccess;
  ASSERT_EQ(kCfgOk, cfg_->OpenNode(path, &flags, kDescriptor, &node));
  EXPECT_EQ(kItemReaderAccess, flags) << "the write stored the node";
  int32_t number = 0;
  uint32_t origin = 0, size = 4;
  EXPECT_EQ(kCfgOk, node->ReadInt(1, &number, nullptr));
  EXPECT_EQ(42, number);
  EXPECT_EQ(kCfgOk, node->GetItemAttribute(0, kAttrOrigin, &origin, &size));
  EXPECT_EQ(kOriginCreatedByClient, origin) << "the attribute set before the write was stored with it";
  node->Release();
}

// The write counter in the file's header: one more for each commit.
uint32_t Generation(const std::string& file) {
  std::string bytes = kov_test::ReadFileText(file);
  uint32_t generation = 0;
  // A file shorter than the header yields 0 instead of a read past its end; memcpy copes with any
  // alignment of the field.
  if (bytes.size() >= kConfigHeaderSize) memcpy(&generation, bytes.data() + kGenerationOffset, 4);
  return generation;
}

// Deferred changes go into one queue per thread, shared by all its deferred nodes. Changes made
// through `current` are therefore committed through `levels`, even after `current` was released,
// and are applied to the file as it is at that moment rather than as it was when they were queued.
TEST_F(AppMgrTest, DeferredWritesOfSeveralNodesAreOneCommitOverOtherWriters) {
  const uint32_t deferred = kNodeRead | kNodeWrite | kNodeDeferWrites;
  IVNConfigNode* current = Open({0x4002, 2}, deferred);
  IVNConfigNode* levels = Open({0x4002}, deferred);
  ASSERT_TRUE(current && levels);
  std::string before = kov_test::ReadFileText(file_);
  EXPECT_EQ(kCfgOk, current->WriteInt(100, 0));
  EXPECT_EQ(kCfgOk, current->WriteInt(777, 5)) << "a new item";
  EXPECT_EQ(kCfgOk, levels->WriteInt(10, 3));
  // Lock and type are checked when the change is queued, so these two refusals never enter the
  // queue and cannot spoil the later commit.
  EXPECT_EQ(kCfgErrLocked, current->WriteInt(101, 2)) << "refused when queued";
  uint32_t length = 1;
  EXPECT_EQ(kCfgErrType, current->WriteString(100, "x", &length)) << "item 100 holds a number";
  EXPECT_EQ(before, kov_test::ReadFileText(file_)) << "nothing reaches the file before the commit";
  int32_t number = -1;
  EXPECT_EQ(kCfgOk, current->ReadInt(100, &number, nullptr));
  EXPECT_EQ(0, number) << "a deferred node reads the thread's own changes";
  // Opened without kNodeDeferWrites, so it sees the file's 1 while the deferred node already
  // answers 0.
  IVNConfigNode* plain = Open({0x4002, 2});
  ASSERT_NE(nullptr, plain);
  EXPECT_EQ(kCfgOk, plain->ReadInt(100, &number, nullptr));
  EXPECT_EQ(1, number) << "other nodes read the file";
  plain->Release();
  current->Release();  // its changes stay queued for the thread

  // Another writer replaces the file meanwhile: its change is kept.
  ConfigTree other = TestTree();
  // Item 34 is not in the tree the deferred nodes were opened on; a commit that wrote back their
  // old view would lose it.
  other.nodes[{0x4001, 2}][34].type = ItemType::kInt;
  other.nodes[{0x4001, 2}][34].number = 6;
  ASSERT_EQ(kCfgOk, ConfigStore::Replace(file_, other));
  // Taken after the other writer's Replace, so the difference counts this commit alone: three
  // changes in two nodes raise it by 1, and the second, empty commit by 0.
  uint32_t generation = Generation(file_);
  EXPECT_EQ(kCfgOk, levels->CommitNode());
  EXPECT_EQ(generation + 1, Generation(file_)) << "every queued change in one commit";
  EXPECT_EQ(kCfgOk, levels->CommitNode());
  EXPECT_EQ(generation + 1, Generation(file_)) << "nothing left to write";
  levels->Release();

  // Starts from the other writer's tree, not from TestTree, so both its item 34 and the queued
  // changes must be present.
  ConfigTree expected = other;
  expected.nodes[{0x4002, 2}][100].number = 0;
  expected.nodes[{0x4002, 2}][777].type = ItemType::kInt;
  expected.nodes[{0x4002, 2}][777].number = 5;
  expected.nodes[{0x4002}][10].number = 3;
  ConfigTree stored;
  uint32_t stored_generation = 0;
  ASSERT_EQ(kCfgOk, ParseConfig(kov_test::ReadFileText(file_), &stored, &stored_generation));
  EXPECT_EQ(expected.nodes, stored.nodes);
}

// A commit is all or nothing: each case queues one change in each of two nodes, makes the commit
// fail, and expects neither in the file, then or after a later commit.
TEST_F(AppMgrTest, FailedDeferredCommitWritesNothingAndForgetsTheChanges) {
  struct Case {
    const char* name;
    int result;
    // Makes the commit fail; returns what puts things right again.
    std::function<std::function<void()>(const std::string& file)> fail;
  };
  const Case cases[] = {
      {"the temporary file held open by another program", kCfgErrWrite,
       [](const std::string& file) -> std::function<void()> {
         // Share mode 0 keeps everyone else from opening the temporary file while the handle
         // lives. The repair closes the handle before deleting, since the deletion would fail on a
         // file still held this way.
         HANDLE held = CreateFileA((file + ".new").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
         EXPECT_NE(INVALID_HANDLE_VALUE, held);
         return [held, file] {
           CloseHandle(held);
           DeleteFileA((file + ".new").c_str());
         };
       }},
      {"a folder where the temporary file goes", kCfgErrWrite,
       [](const std::string& file) -> std::function<void()> {
         // A folder of that name makes it impossible to create the file there.
         EXPECT_TRUE(CreateDirectoryA((file + ".new").c_str(), nullptr));
         return [file] { RemoveDirectoryA((file + ".new").c_str()); };
       }},
      {"another writer locked the item meanwhile", kCfgErrLocked,
       [](const std::string& file) -> std::function<void()> {
         // The lock arrives after the change was queued, so the check at queueing has already
         // passed; the commit must check again against the current file.
         ConfigTree tree = TestTree();
         tree.nodes[{0x4002, 2}][100].attributes[kAttrFlags] = kAttrLocked;
         EXPECT_EQ(kCfgOk, ConfigStore::Replace(file, tree));
         // Nothing is put right here: the item stays locked, and the later commit must succeed
         // because its queue is empty.
         return [] {};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case leaves item 100 locked, so every case starts from a fresh file.
    ASSERT_EQ(kCfgOk, ConfigStore::Replace(file_, TestTree()));
    const uint32_t deferred = kNodeRead | kNodeWrite | kNodeDeferWrites;
    IVNConfigNode* current = Open({0x4002, 2}, deferred);
    IVNConfigNode* levels = Open({0x4002}, deferred);
    ASSERT_TRUE(current && levels);
    EXPECT_EQ(kCfgOk, levels->WriteInt(10, 3));
    EXPECT_EQ(kCfgOk, current->WriteInt(100, 0));
    // Comes after the writes, or the lock would already refuse the WriteInt. `before` is read
    // after it in turn, because the locking case replaces the file.
    std::function<void()> repair = c.fail(file_);
    std::string before = kov_test::ReadFileText(file_);
    EXPECT_EQ(c.result, current->CommitNode());
    EXPECT_EQ(before, kov_test::ReadFileText(file_)) << "neither change written";
    repair();
    // Made through the other node: the failed commit must have emptied the queue for both, leaving
    // nothing to write.
    EXPECT_EQ(kCfgOk, levels->CommitNode());
    EXPECT_EQ(before, kov_test::ReadFileText(file_)) << "the failed changes are not written later";
    int32_t level = 0;
    EXPECT_EQ(kCfgOk, levels->ReadInt(10, &level, nullptr));
    // 2 is the file's value. A deferred node reads queued changes first, so a 3 here would mean
    // the change was still waiting.
    EXPECT_EQ(2, level);
    EXPECT_FALSE(kov_test::FileExists(file_ + ".new"));
    current->Release();
    levels->Release();
  }
}

TEST_F(AppMgrTest, RootPathRootItemsAndSubNodes) {
  uint32_t path[kNodePathWords];
  // In, the room in words; out, the number of ids without the closing 0. The path has three ids
  // and path[3] holds the 0, so room for 2 is answered with kCfgMoreData.
  uint32_t count = kNodePathWords;
  ASSERT_EQ(kCfgOk, cfg_->GetPath(path, &count));
  ASSERT_EQ(3u, count);
  EXPECT_EQ(0xFFFFFFFFu, path[0]);
  EXPECT_EQ(2u, path[1]);
  EXPECT_EQ(0x4002u, path[2]);
  EXPECT_EQ(0u, path[3]);
  count = 2;
  EXPECT_EQ(kCfgMoreData, cfg_->GetPath(path, &count));

  // The root of application 0x4002 is node {0x4002}.
  int32_t level = 0;
  EXPECT_EQ(kCfgOk, env_->GetConfig()->ReadInt(10, &level, nullptr));
  EXPECT_EQ(2, level);

  struct Case {
    uint32_t application;
    uint32_t selector;
    uint32_t item;
    int32_t expected;
  } cases[] = {{0x4001, 2, 33, 1}, {0xFFFFFFFF, 3, 97, 1}};
  // The two roots lie at different depths. Selector 2 under application 0x4001 leads to {0x4001,
  // 2}, but selector 3 under 0xFFFFFFFF leads to {0xFFFFFFFF, 2, 3}: that root already includes
  // the 2.
  for (const Case& c : cases) {
    IVNAppEnv* env = nullptr;
    ASSERT_EQ(kCfgOk, app_mgr_->CreateAppEnv(&env, c.application, 0, nullptr));
    IVNConfigNode* node = nullptr;
    ASSERT_EQ(kCfgOk, env->GetConfig()->OpenSubNode(c.selector, kNodeRead, nullptr, &node))
        << std::hex << c.application;
    env->Release();  // the node does not depend on its environment
    int32_t value = 0;
    EXPECT_EQ(kCfgOk, node->ReadInt(c.item, &value, nullptr)) << std::hex << c.application;
    EXPECT_EQ(c.expected, value);
    node->Release();
  }
}

TEST_F(AppMgrTest, EnvironmentOffersTheScanMiddleLayerForItsOwnHandle) {
  IVNObject* created = nullptr;
  IVNModule* module = reinterpret_cast<GetVNModuleFn>(
      reinterpret_cast<void*>(GetProcAddress(library_.Get(), kAppMgrModuleExport)))();
  // Asked before any client is attached: there is no engine to name yet, so the handle is 0.
  uintptr_t no_client = env_->GetObjectHandle(kEnvScanEngineHandle, 0);
  EXPECT_EQ(0u, no_client);
  ASSERT_EQ(kCfgOk, module->CreateObject(VNID_ScanClient, nullptr, &created));
  void* client = nullptr;
  ASSERT_EQ(kCfgOk, created->QueryInterface(VNIID_IVNScanClient, &client));
  // The object lives on through `client`. The variable keeps its old address, which serves below
  // only as a non-null start value and is never followed.
  created->Release();
  VNClientPair pair = {1, static_cast<IVNScanClient*>(client)};
  EXPECT_EQ(kCfgOk, env_->AttachClient(&pair));
  static_cast<IVNScanClient*>(client)->Release();  // the environment keeps its own reference
  uintptr_t handle = env_->GetObjectHandle(kEnvScanEngineHandle, 0);
  EXPECT_NE(0u, handle);
  struct {
    const char* name;
    uint32_t id;
    uintptr_t handle;
    bool offered;
  } cases[] = {
      {"middle layer, own handle", kEnvScanMiddleLayer, handle, true},
      {"middle layer, foreign handle", kEnvScanMiddleLayer, handle + 8, false},
      {"middle layer, no handle", kEnvScanMiddleLayer, 0, false},
      {"unknown object", 0x4002, handle, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IVNObject* middle = created;  // any stale value is overwritten
    int result = env_->CreateEnvObject(c.id, c.handle, &middle);
    EXPECT_EQ(c.offered ? kCfgOk : kCfgErrNotAvailable, result);
    EXPECT_EQ(c.offered, middle != nullptr);
    if (!middle) continue;
    void* again = nullptr;
    EXPECT_EQ(kCfgOk, middle->QueryInterface(VNIID_IVNScanMiddle, &again));
    // Before ScanStart the call answers 0 without touching the targets: the null array with a
    // count of 1 would otherwise be read.
    EXPECT_EQ(0, static_cast<IVNScanMiddle*>(again)->ScanTargets(nullptr, 1)) << "not started";
    static_cast<IVNObject*>(again)->Release();
    middle->Release();
  }
}

}  // namespace
}  // namespace kov
