#include "fs_redirection.h"

#include <windows.h>

#include "kov/debug_log.h"

namespace kov {
namespace {

using Wow64DisableProc = BOOL(WINAPI*)(PVOID* old_value);
using Wow64RevertProc = BOOL(WINAPI*)(PVOID old_value);

FARPROC Kernel32Proc(const char* name) {
  HMODULE kernel32 = ::GetModuleHandleA("Kernel32.dll");
  return kernel32 ? ::GetProcAddress(kernel32, name) : nullptr;
}

}  // namespace

ScopedFsRedirectionOff::ScopedFsRedirectionOff() {
  auto disable = reinterpret_cast<Wow64DisableProc>(
      reinterpret_cast<void*>(Kernel32Proc("Wow64DisableWow64FsRedirection")));
  if (!disable) return;
  LogPrint("pWow64DisableWow64FsRedirection");
  disabled_ = disable(&old_value_) != FALSE;
}

ScopedFsRedirectionOff::~ScopedFsRedirectionOff() {
  // Only a switch that took effect is reverted: a 64-bit process or a
  // 32-bit system has nothing to restore.
  if (!disabled_) return;
  auto revert = reinterpret_cast<Wow64RevertProc>(
      reinterpret_cast<void*>(Kernel32Proc("Wow64RevertWow64FsRedirection")));
  if (revert) revert(old_value_);
}

}  // namespace kov
