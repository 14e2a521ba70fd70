/*
 * Checks FindSystemProc twice over: with the system's own lookup, against what GetProcAddress
 * gives, and with a recording resolver put in its place. The resolver stays set between calls, so
 * the test that swaps it must put the old one back.
 */
#include "kov/system_proc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(FindSystemProc, FindsOnlyFunctionsOfLoadedSystemDlls) {
  struct Case {
    const char* module;
    const char* name;
    bool found;
  };
  // Module names work in any case and without the extension; a null module or name gives null.
  const Case cases[] = {
      {"kernel32.dll", "GetTickCount", true},
      {"KERNEL32", "GetModuleHandleExA", true},
      {"kernel32.dll", "KovNoSuchFunction", false},
      {"kovnotloaded.dll", "GetTickCount", false},
      {nullptr, "GetTickCount", false},
      {"kernel32.dll", nullptr, false},
  };
  for (const Case& c : cases) {
    std::string label = std::string(c.module ? c.module : "(null)") + "!" + (c.name ? c.name : "(null)");
    FARPROC proc = kov::FindSystemProc(c.module, c.name);
    EXPECT_EQ(proc != nullptr, c.found) << label;
    if (c.found) {
      EXPECT_EQ(proc, ::GetProcAddress(::GetModuleHandleA(c.module), c.name)) << label;
    }
  }
}

std::string g_asked;
// Only its address matters: it stands for a function that is compared and never called.
int g_sentinel;

FARPROC RecordingResolver(const char* module, const char* name) {
  g_asked = std::string(module) + "!" + name;
  return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&g_sentinel));
}

TEST(FindSystemProc, GoesThroughTheResolverATestSets) {
  kov::ProcResolver before = kov::SetSystemProcResolver(&RecordingResolver);
  FARPROC proc = kov::FindSystemProc("kernel32.dll", "GetTickCount64");
  // Restored ahead of the checks, and the returned pointer shows that the recorder was the one in
  // use.
  kov::ProcResolver replaced = kov::SetSystemProcResolver(before);

  EXPECT_EQ(replaced, &RecordingResolver);
  EXPECT_EQ(g_asked, "kernel32.dll!GetTickCount64");
  EXPECT_EQ(reinterpret_cast<void*>(proc), &g_sentinel);
  // Back to the system's own lookup.
  EXPECT_EQ(kov::FindSystemProc("kernel32.dll", "GetTickCount"),
            ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "GetTickCount"));
}

}  // namespace
