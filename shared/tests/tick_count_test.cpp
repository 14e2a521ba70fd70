/*
 * Checks that kov::TickSource widens a 32-bit tick counter to 64 bits when GetTickCount64 cannot
 * be resolved, and reads the system counter when it can. The first test swaps the resolver and
 * feeds scripted readings through FakeTick32; the others run against the real system. The script
 * and its position are globals because a plain function pointer carries no context, so a test sets
 * both before it makes a TickSource.
 */
#include "kov/tick_count.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kov/system_proc.h"

namespace {

// A 32-bit counter that gives the readings of the current case in turn.
std::vector<DWORD> g_readings;
size_t g_next_reading;

DWORD WINAPI FakeTick32() {
  // Past the end of the script the last reading repeats, as if time stood still. The script must
  // hold at least one reading, since back() on an empty vector is undefined.
  return g_next_reading < g_readings.size() ? g_readings[g_next_reading++] : g_readings.back();
}

// The system as Windows XP shows it: every function but GetTickCount64.
FARPROC WithoutTick64(const char* module, const char* name) {
  if (std::strcmp(name, "GetTickCount64") == 0) return nullptr;
  HMODULE library = ::GetModuleHandleA(module);
  return library ? ::GetProcAddress(library, name) : nullptr;
}

// Puts the previous resolver back when the scope ends, so later tests look up the real functions
// again.
class ResolverOverride {
 public:
  explicit ResolverOverride(kov::ProcResolver resolver) : before_(kov::SetSystemProcResolver(resolver)) {}
  ~ResolverOverride() { kov::SetSystemProcResolver(before_); }

 private:
  kov::ProcResolver before_;
};

TEST(TickSource, WidensTheOldCounterWhereGetTickCount64IsMissing) {
  constexpr ULONGLONG kWrap = 0x100000000ull;
  constexpr DWORD kDay = 24 * 60 * 60 * 1000;
  struct Case {
    const char* name;
    std::vector<DWORD> readings;
    std::vector<ULONGLONG> expected;
  };
  // A step is the distance forward modulo 2^32. Forty days are 3,456,000,000 ms, more than 2^31,
  // and still count as forward, so a signed 32-bit difference would not do. The late reading 4990
  // after 5000 is a distance of 4,294,967,286 and must count as backwards. The next reading, 5010,
  // adds 10 to the kept 5000, not 20 to 4990.
  const Case cases[] = {
      {"counting up", {1000, 1500, 1500, 90000}, {1000, 1500, 1500, 90000}},
      {"started after the sign bit", {0x90000000u, 0x90000010u}, {0x90000000u, 0x90000010u}},
      {"wrap",
       {0xFFFFFF00u, 0xFFFFFFFFu, 0x00000000u, 0x100u},
       {0xFFFFFF00u, 0xFFFFFFFFu, kWrap, kWrap + 0x100}},
      {"two wraps in long steps",
       {0, 0x7FFFFFFFu, 0xFFFFFFFEu, 0x7FFFFFFDu, 0xFFFFFFFCu},
       {0, 0x7FFFFFFFu, 0xFFFFFFFEu, kWrap + 0x7FFFFFFDu, kWrap + 0xFFFFFFFCu}},
      {"late reading keeps the last result", {5000, 4990, 5010}, {5000, 5000, 5010}},
      {"40 days between calls across a wrap",
       {0xF0000000u, 0xF0000000u + 40 * kDay},
       {0xF0000000u, 0xF0000000ull + 40ull * kDay}},
  };
  ResolverOverride xp(&WithoutTick64);
  for (const Case& c : cases) {
    g_readings = c.readings;
    g_next_reading = 0;
    // Each case needs a new source, because a source carries its last result from call to call.
    kov::TickSource ticks(&FakeTick32);
    EXPECT_FALSE(ticks.UsesSystemCounter()) << c.name;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(ticks.Now(), c.expected[i]) << c.name << ", call " << i;
    }
  }
}

TEST(TickSource, ReadsTheSystemCounterWhereThereIsOne) {
  auto system = reinterpret_cast<kov::TickCount64Proc>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "GetTickCount64")));
  ASSERT_NE(system, nullptr) << "this Windows has GetTickCount64";
  g_readings = {7};
  g_next_reading = 0;
  kov::TickSource ticks(&FakeTick32);
  EXPECT_TRUE(ticks.UsesSystemCounter());
  // The counter may advance between calls, so the result is bracketed by two direct readings
  // instead of compared for equality.
  ULONGLONG before = system();
  ULONGLONG now = ticks.Now();
  ULONGLONG after = system();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
  EXPECT_EQ(g_next_reading, 0u) << "the 32-bit counter should not be read";

  ULONGLONG shared_before = system();
  ULONGLONG shared = kov::TickCount64();
  EXPECT_LE(shared_before, shared);
  EXPECT_LE(shared, system());
}

// The i686 build sees only the Windows XP headers, which lack GetTickCount64.
#if _WIN32_WINNT >= 0x0600
// The binary's calls to GetTickCount64 (and the static thread runtime's) land
// in the runtime's own function inside this program, not in kernel32.
TEST(TickCount64, ImportSlotLeadsIntoThisProgram) {
  void* called = reinterpret_cast<void*>(&::GetTickCount64);  // read from the import slot
  HMODULE owner = nullptr;
  // With these flags the second argument is an address inside the module, not a name, and the
  // module's reference count stays as it was, so there is nothing to free.
  ASSERT_TRUE(::GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      static_cast<const char*>(called), &owner));
  EXPECT_EQ(owner, ::GetModuleHandleA(nullptr));
  EXPECT_NE(called,
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "GetTickCount64")));

  ULONGLONG first = ::GetTickCount64();
  EXPECT_LE(first, kov::TickCount64());
}
#endif

}  // namespace
