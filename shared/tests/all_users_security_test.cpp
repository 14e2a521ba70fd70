// Named objects for every local user: each kind gets the rights its use needs
// and never the right to change its access list or owner.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "kov/all_users_security.h"
#include "kov/win_handles.h"
#include "kov_test/object_security.h"

namespace kov {
namespace {

// The process id keeps parallel runs apart. An object left under the same name would be opened
// instead of created, and its old access list would be tested.
std::string UniqueName(const char* what) {
  return std::string("KovSecurityTest.") + what + "." + std::to_string(GetCurrentProcessId());
}

// Returns null on failure for every kind.
HANDLE CreateObjectOf(SharedObjectKind kind, SECURITY_ATTRIBUTES* security) {
  switch (kind) {
    case SharedObjectKind::kMutex:
      return CreateMutexA(security, FALSE, UniqueName("mutex").c_str());
    case SharedObjectKind::kEvent:
      return CreateEventA(security, TRUE, FALSE, UniqueName("event").c_str());
    case SharedObjectKind::kFileMapping:
      return CreateFileMappingA(INVALID_HANDLE_VALUE, security, PAGE_READWRITE, 0, 4096,
                                UniqueName("mapping").c_str());
    case SharedObjectKind::kPipe: {
      HANDLE pipe = CreateNamedPipeA(("\\\\.\\pipe\\" + UniqueName("pipe")).c_str(), PIPE_ACCESS_DUPLEX,
                                     PIPE_TYPE_BYTE, 1, 512, 512, 0, security);
      // Pipes report failure as INVALID_HANDLE_VALUE, which is turned into null to match the other
      // kinds.
      return pipe == INVALID_HANDLE_VALUE ? nullptr : pipe;
    }
  }
  return nullptr;
}

TEST(AllUsersSecurity, EveryoneMayUseButNeverReshapeTheObject) {
  struct Case {
    const char* name;
    SharedObjectKind kind;
    // The least rights a user of this kind needs, such as waiting on a mutex and releasing it.
    DWORD needed;
  };
  const Case kCases[] = {
      {"mutex", SharedObjectKind::kMutex, SYNCHRONIZE | MUTEX_MODIFY_STATE},
      {"event", SharedObjectKind::kEvent, SYNCHRONIZE | EVENT_MODIFY_STATE},
      {"file mapping", SharedObjectKind::kFileMapping, FILE_MAP_READ | FILE_MAP_WRITE},
      {"pipe", SharedObjectKind::kPipe, FILE_READ_DATA | FILE_WRITE_DATA | SYNCHRONIZE},
  };
  for (const Case& c : kCases) {
    AllUsersSecurity security(c.kind);
    ASSERT_NE(nullptr, security.Get()) << c.name;
    ScopedHandle object(CreateObjectOf(c.kind, security.Get()));
    ASSERT_TRUE(object.IsValid()) << c.name << ", error " << GetLastError();
    kov_test::EveryoneAccess access = kov_test::ReadEveryoneAccess(object.Get());
    ASSERT_TRUE(access.read) << c.name;
    // Masking with needed lets extra rights pass here; the next check rules out the harmful ones.
    EXPECT_EQ(c.needed, access.allowed & c.needed) << c.name;
    // WRITE_DAC or WRITE_OWNER would let any local user change who may use the object.
    EXPECT_EQ(0u, access.allowed & (WRITE_DAC | WRITE_OWNER | DELETE))
        << c.name << std::hex << ": " << access.allowed;
    // The rights are meant for local users, so access over the network has to be denied
    // explicitly.
    EXPECT_TRUE(access.network_denied) << c.name;
  }
}

}  // namespace
}  // namespace kov
