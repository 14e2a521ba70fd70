// Outside callers bind to the modules' objects by slot number in the
// operation table and by record layout. These tests call a few operations of
// every interface object at fixed slot numbers, through the table itself
// rather than the shared class declarations, and check what each call did.
// A reordered declaration moves an operation to another slot and fails here.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config_store.h"
#include "kov/appmgr.h"
#include "kov/commhub.h"
#include "kov/policy_common.h"
#include "kov/program_folder.h"
#include "kov/user_rule_store_api.h"
#include "kov/win_handles.h"
#include "kov_test/temp_dir.h"

namespace {

// The rule store's and the KovGuard module object's operations are plain
// member calls (thiscall on i686); the other interfaces use __stdcall.
#if defined(__i386__)
#define KOV_MEMBER_CALL __thiscall
#else
#define KOV_MEMBER_CALL
#endif

// The first pointer-sized word of an object is taken as the address of its operation table, and
// the entry at `slot` is called as a free function with the object as first argument. The
// parameter types are deduced from the arguments, not from a declaration, so a call must pass
// exactly the types the operation takes; hence the casts at many calls.
template <typename Result, typename... Args>
Result CallStdcall(void* object, int slot, Args... args) {
  using Operation = Result(__stdcall*)(void*, Args...);
  void** table = *static_cast<void***>(object);
  return reinterpret_cast<Operation>(table[slot])(object, args...);
}

// Works like CallStdcall but with KOV_MEMBER_CALL. On i686 __thiscall passes the object in ecx
// instead of on the stack, so picking the wrong one of the two helpers there breaks the call even
// when the slot is right.
template <typename Result, typename... Args>
Result CallMember(void* object, int slot, Args... args) {
  using Operation = Result(KOV_MEMBER_CALL*)(void*, Args...);
  void** table = *static_cast<void***>(object);
  return reinterpret_cast<Operation>(table[slot])(object, args...);
}

// Yields null when the library has no export of that name, so callers assert the result before
// calling through it. `Proc` must state the right calling convention and parameters, as the casts
// turn off type checking.
template <typename Proc>
Proc Export(HMODULE library, const char* name) {
  return reinterpret_cast<Proc>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

// Slots of the rule stores (both start with the five common operations).
enum RuleStoreSlot {
  kOpenDatabase = 0,
  kCloseDatabase = 1,
  kReleaseStore = 2,
  kGetVersion = 3,
  kSetVersion = 4,
  kEnumMailPorts = 17,
  kInsertMailPort = 19,
  kDelMailPort = 20,
};

// Slots of the KovGuard module object.
enum GuardSlot { kSetProductFile = 2, kUpgradeRuleDatabases = 4 };

// Slots of the hub's communication object.
enum HubSlot { kSendToProgram = 2, kReleaseComm = 3, kIsConnected = 4, kEnumClients = 5 };

// Slots of the configuration manager's objects.
enum ConfigSlot {
  // Numbers repeat because each kind of object has its own table: slot 2 is kCreateObject,
  // kSetConfigFile, kGetConfig or kReadInt depending on the object called. A wrong pairing still
  // compiles.
  kQueryInterface = 0,
  kReleaseObject = 1,
  kCreateObject = 2,   // module
  kSetConfigFile = 2,  // application manager
  kCreateAppEnv = 3,   // application manager
  kGetConfig = 2,      // environment
  kReadInt = 2,        // configuration node
  kWriteInt = 5,       // configuration node
};

// Copies each record, so the list can be checked after the enumeration has returned. The cast is
// unchecked: pass this sink only to kEnumMailPorts.
class PortSink final : public kov::RecordSink {
 public:
  void Add(const void* record) override { ports.push_back(*static_cast<const kov::MailPortRecord*>(record)); }
  std::vector<kov::MailPortRecord> ports;
};

// Gives each test its own copies of both databases, so version changes and inserted ports don't
// carry over to the next test. A failed assertion in SetUp keeps the test body from running, so
// the tests can use create_store_ without checking it.
class InterfaceSlotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string bin = kov::ProgramFolder();
    ASSERT_TRUE(::CopyFileA((bin + "\\VnMon.db1").c_str(), folders_.InstallFile("VnMon.db").c_str(), FALSE));
    ASSERT_TRUE(::CopyFileA((bin + "\\VnUser.db1").c_str(), folders_.DataFile("VnUser.db").c_str(), FALSE));
    policy_.Reset(::LoadLibraryA("KovPolicy.dll"));
    ASSERT_TRUE(policy_);
    create_store_ = Export<kov::CreateKovPolicyInterfaceProc>(policy_.Get(), "CreateKovPolicyInterface");
    ASSERT_TRUE(create_store_);
  }

  // The monitor database's version, read through the slots of a new store.
  int MonitorVersion() {
    // A new store is opened for each call, so the result shows what the database holds after
    // earlier stores were closed. The failure value -2 is below zero and so fails the callers'
    // ASSERT_GE(version, 0).
    void* store = create_store_(kov::kMonitorRuleStoreType);
    if (!store || CallMember<int>(store, kOpenDatabase) != 1) return -2;
    const int version = CallMember<int>(store, kGetVersion);
    CallMember<void>(store, kCloseDatabase);
    CallMember<void>(store, kReleaseStore);
    return version;
  }

  // Members are destroyed in reverse order: policy_ goes first, and only then does folders_ delete
  // the database files and restore the registry key. create_store_ points into the library held by
  // policy_.
  kov_test::ProductFolders folders_;
  kov::ScopedLibrary policy_;
  kov::CreateKovPolicyInterfaceProc create_store_ = nullptr;
};

TEST_F(InterfaceSlotsTest, MonitorRuleStoreVersionOperations) {
  const int version = MonitorVersion();
  ASSERT_GE(version, 0);
  void* store = create_store_(kov::kMonitorRuleStoreType);
  ASSERT_NE(nullptr, store);
  ASSERT_EQ(1, CallMember<int>(store, kOpenDatabase));
  kov::StringList statements;
  // Writing a number other than the current one exposes a call that does nothing: from version 5,
  // both later reads must give 8. The statement list is passed empty.
  EXPECT_EQ(1, CallMember<int>(store, kSetVersion, version + 3, 0,
                               static_cast<const kov::StringList*>(&statements)));
  EXPECT_EQ(version + 3, CallMember<int>(store, kGetVersion));
  CallMember<void>(store, kCloseDatabase);
  CallMember<void>(store, kReleaseStore);
  EXPECT_EQ(version + 3, MonitorVersion()) << "kept in the file";
}

TEST_F(InterfaceSlotsTest, UserRuleStoreMailPortOperations) {
  void* store = create_store_(kov::kUserRuleStoreType);
  ASSERT_NE(nullptr, store);
  ASSERT_EQ(1, CallMember<int>(store, kOpenDatabase));
  const kov::MailPortRecord port = {1, 6543, kov::kMailProtocolSmtp};
  EXPECT_EQ(1, CallMember<int>(store, kInsertMailPort, &port));
  PortSink with_port;
  // The cast matters because the helper deduces parameter types: without it a PortSink pointer
  // would be passed with no conversion to the base class the operation expects.
  CallMember<int>(store, kEnumMailPorts, static_cast<kov::RecordSink*>(&with_port));
  int found = 0;
  for (const auto& p : with_port.ports)
    if (p.Port == 6543 && p.Active == 1 && p.Protocol == kov::kMailProtocolSmtp) ++found;
  EXPECT_EQ(1, found) << "the inserted port is listed";
  EXPECT_EQ(1, CallMember<int>(store, kDelMailPort, static_cast<std::uint16_t>(6543)));
  PortSink without_port;
  CallMember<int>(store, kEnumMailPorts, static_cast<kov::RecordSink*>(&without_port));
  // Compared with the earlier count because the copied database may hold ports of its own. With an
  // empty first list the unsigned subtraction wraps to a huge number, so the check still fails.
  EXPECT_EQ(with_port.ports.size() - 1, without_port.ports.size());
  CallMember<void>(store, kCloseDatabase);
  CallMember<void>(store, kReleaseStore);
}

// The module object takes the monitor folder at slot 2 and upgrades the rule
// databases from it at slot 4.
TEST_F(InterfaceSlotsTest, GuardModuleUpgradesFromTheFolderItWasGiven) {
  const int version = MonitorVersion();
  ASSERT_GE(version, 0);
  kov_test::TempDir monitor;
  // The target is set relative to the current version, so the upgrade has something to do whatever
  // the copied database holds: from 5, LastVer is 8 minus 1, that is 7.
  ASSERT_TRUE(kov_test::WriteFileText(monitor.File("UpVnMon.dat"),
                                      "[INFO]\r\nLastVer=" + std::to_string(version + 2) + "\r\n"));
  kov::ScopedLibrary guard(::LoadLibraryA("KovGuard.dll"));
  ASSERT_TRUE(guard);
  auto query = Export<void*(__cdecl*)()>(guard.Get(), "QueryModuleObj");
  auto release = Export<int(__cdecl*)(void*)>(guard.Get(), "ReleaseObj");
  ASSERT_TRUE(query && release);
  void* module = query();
  ASSERT_NE(nullptr, module);
  const std::string program = monitor.File("Kovguardd.exe");
  // Success is 0 for this object's operations, while the rule store's report 1. The path names a
  // program that the test doesn't create; only its folder has content.
  EXPECT_EQ(0, CallMember<int>(module, kSetProductFile, program.c_str()));
  EXPECT_EQ(0, CallMember<int>(module, kUpgradeRuleDatabases));
  EXPECT_EQ(1, release(module));
  EXPECT_EQ(version + 2, MonitorVersion());
}

// The event is manual-reset and stays set, so a message that arrives before Received() starts
// waiting is not lost. Received() gives up after 10 seconds.
class MessageSink final : public kov::IHubSink {
 public:
  MessageSink() : received_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  int __stdcall OnHubMessage(unsigned message, const void* data, int length) override {
    if (message == 4242 && length == 3 && data && std::string(static_cast<const char*>(data), 3) == "abc")
      ::SetEvent(received_.Get());
    return 0;
  }
  bool Received() { return ::WaitForSingleObject(received_.Get(), 10000) == WAIT_OBJECT_0; }

 private:
  kov::ScopedHandle received_;
};

// Only ever sets the flag to true, so the caller must start it at false. The comparison is
// case-sensitive.
int __stdcall FindReceiver(const char* name, void* context) {
  if (name && std::string(name) == "SlotTest.Receiver") *static_cast<bool*>(context) = true;
  return 1;
}

TEST(InterfaceSlots, HubCommunicationObject) {
  kov::ScopedLibrary hub(::LoadLibraryA(kov::kHubLibrary));
  ASSERT_TRUE(hub);
  using Create = int(__stdcall*)(void** object, void* sink, const char* name, int flags);
  auto create = Export<Create>(hub.Get(), kov::kHubFactoryExport);
  ASSERT_TRUE(create);
  MessageSink sink;
  void* receiver = nullptr;
  void* sender = nullptr;
  // `create` takes the sink as void*, so it is first converted to IHubSink*, the type the hub
  // calls through. The sink must outlive the receiver, which is why both objects are released
  // before the test ends.
  ASSERT_EQ(kov::kHubJoined, create(&receiver, static_cast<kov::IHubSink*>(&sink), "SlotTest.Receiver", 1));
  ASSERT_EQ(kov::kHubJoined, create(&sender, nullptr, "SlotTest.Sender", 1));
  EXPECT_NE(0, CallStdcall<int>(sender, kIsConnected));
  bool listed = false;
  EXPECT_GE(CallStdcall<int>(sender, kEnumClients, &FindReceiver, static_cast<void*>(&listed)), 1);
  EXPECT_TRUE(listed);
  // The name is in lower case although the receiver joined as "SlotTest.Receiver", so the send
  // also checks that case is ignored. Length 3 leaves out the terminating zero.
  EXPECT_EQ(kov::kHubSent, CallStdcall<int>(sender, kSendToProgram, "slottest.receiver", 4242u,
                                            static_cast<const void*>("abc"), 3));
  EXPECT_TRUE(sink.Received());
  CallStdcall<void>(sender, kReleaseComm);
  CallStdcall<void>(receiver, kReleaseComm);
}

TEST(InterfaceSlots, ConfigurationManagerObjects) {
  kov_test::TempDir dir;
  const std::string file = dir.File("VnConfig.cfg");
  kov::ConfigTree tree;
  // Item 10 of node 0x4002 starts as 2, the value the first read through the slots must return.
  tree.nodes[{0x4002}][10].type = kov::ItemType::kInt;
  tree.nodes[{0x4002}][10].number = 2;
  ASSERT_EQ(kov::kCfgOk, kov::ConfigStore::Replace(file, tree));

  kov::ScopedLibrary library(::LoadLibraryA(kov::kAppMgrLibrary));
  ASSERT_TRUE(library);
  auto get_module = Export<void*(__stdcall*)()>(library.Get(), kov::kAppMgrModuleExport);
  ASSERT_TRUE(get_module);
  void* module = get_module();
  ASSERT_NE(nullptr, module);
  void* object = nullptr;
  ASSERT_EQ(kov::kCfgOk, CallStdcall<int>(module, kCreateObject, kov::VNID_VNAppMgr,
                                          static_cast<void*>(nullptr), &object));
  void* app_mgr = nullptr;
  ASSERT_EQ(kov::kCfgOk, CallStdcall<int>(object, kQueryInterface, kov::VNIID_IVNAppMgr, &app_mgr));
  // The first reference is dropped once app_mgr has been obtained; from here on the test works
  // through app_mgr.
  CallStdcall<int>(object, kReleaseObject);
  ASSERT_EQ(kov::kCfgOk, CallStdcall<int>(app_mgr, kSetConfigFile, file.c_str()));
  const std::uint32_t descriptor[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x4002};
  void* env = nullptr;
  ASSERT_EQ(kov::kCfgOk, CallStdcall<int>(app_mgr, kCreateAppEnv, &env, 0x4002u, 0u, descriptor));
  void* root = CallStdcall<void*>(env, kGetConfig);
  ASSERT_NE(nullptr, root);

  std::int32_t value = 0;
  std::uint32_t size = 4;
  EXPECT_EQ(kov::kCfgOk, CallStdcall<int>(root, kReadInt, 10u, &value, &size));
  EXPECT_EQ(2, value);
  // Writing 7 over 2 makes the second read tell a real write from a call that merely returned
  // kCfgOk.
  EXPECT_EQ(kov::kCfgOk, CallStdcall<int>(root, kWriteInt, 10u, static_cast<std::int32_t>(7)));
  value = 0;
  EXPECT_EQ(kov::kCfgOk, CallStdcall<int>(root, kReadInt, 10u, &value, &size));
  EXPECT_EQ(7, value);
  // `root` came from env and isn't used after this release.
  CallStdcall<int>(env, kReleaseObject);
  CallStdcall<int>(app_mgr, kReleaseObject);
}

}  // namespace
