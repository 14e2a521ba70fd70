#pragma once

namespace kov_test {

// Exit code of a test program that crashed.
constexpr unsigned kCrashExitCode = 86;

// Makes every unhandled exception end the process with kCrashExitCode: under
// Wine a crash may otherwise end it with exit code 0.
void InstallCrashFilter();

}  // namespace kov_test
