/*
 * Starts this same test program again with a filter for one disabled test and waits for its exit
 * code. The variable lets the child's test know that it was started on purpose.
 */
#include "kov_test/test_child.h"

#include <string>

namespace kov_test {

kov::ScopedHandle StartTestChild(const std::string& filter, const std::string& variable,
                                 const std::string& value) {
  char program[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameA(nullptr, program, sizeof(program));
  // A path that was cut reports the full buffer size as its length.
  if (length == 0 || length >= sizeof(program)) return kov::ScopedHandle();
  std::string command =
      std::string("\"") + program + "\" --gtest_also_run_disabled_tests --gtest_filter=" + filter;
  ::SetEnvironmentVariableA(variable.c_str(), value.c_str());
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  // The child gets its own copy of the environment here, so the variable can be cleared right
  // afterwards.
  const BOOL started =
      ::CreateProcessA(program, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
  ::SetEnvironmentVariableA(variable.c_str(), nullptr);
  if (!started) return kov::ScopedHandle();
  ::CloseHandle(process.hThread);
  return kov::ScopedHandle(process.hProcess);
}

// A child that runs out of time gives -1 and is left running.
long WaitForTestChild(HANDLE child, DWORD timeout_ms) {
  if (::WaitForSingleObject(child, timeout_ms) != WAIT_OBJECT_0) return -1;
  DWORD code = 1;
  if (!::GetExitCodeProcess(child, &code)) return -1;
  return static_cast<long>(code);
}

}  // namespace kov_test
