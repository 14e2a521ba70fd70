/*
 * Makes a crashing test program report the exception on stderr and end with kCrashExitCode,
 * without an error dialog that would hold up an unattended run.
 */
#include <windows.h>

#include <cstdio>

#include "kov_test/crash_exit.h"

namespace kov_test {
namespace {

LONG WINAPI ExitOnCrash(EXCEPTION_POINTERS* info) {
  std::fprintf(stderr, "test crashed: exception 0x%08lX at %p\n",
               static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
               info->ExceptionRecord->ExceptionAddress);
  // TerminateProcess does not flush stdio buffers.
  std::fflush(stderr);
  ::TerminateProcess(::GetCurrentProcess(), kCrashExitCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void InstallCrashFilter() {
  ::SetUnhandledExceptionFilter(ExitOnCrash);
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

}  // namespace kov_test
