// Child processes of a test program: the program starts itself again to run
// one of its own tests (a second writer, a second client) beside the parent.
#pragma once

#include <windows.h>

#include <string>

#include "kov/win_handles.h"

namespace kov_test {

// Starts this test program again with --gtest_filter=`filter` (disabled tests
// included), with the environment variable `variable` set to `value` for the
// child only. An empty handle when the process could not be started.
kov::ScopedHandle StartTestChild(const std::string& filter, const std::string& variable,
                                 const std::string& value);

// Waits up to `timeout_ms` for the child to end: its exit code, or -1 when it
// is still running.
long WaitForTestChild(HANDLE child, DWORD timeout_ms);

}  // namespace kov_test
