// A 64-bit millisecond tick count on every Windows the modules run on.
// Windows XP has only the 32-bit GetTickCount, which wraps after 49.7 days;
// GetTickCount64 came with Vista. TickCount64() takes the system's 64-bit
// counter where there is one and widens the 32-bit one otherwise.
//
// The same function also stands in for kernel32's GetTickCount64 import in
// every binary that links the runtime (the thread runtime's timed waits call
// it), so no binary imports it: see tick_count.cpp.
#pragma once

#include <windows.h>

#include <atomic>

namespace kov {

using TickCount32Proc = DWORD(WINAPI*)();
using TickCount64Proc = ULONGLONG(WINAPI*)();

// Milliseconds since the system started.
ULONGLONG TickCount64();

// Chooses the counter on first use: kernel32's GetTickCount64 when
// FindSystemProc finds it, otherwise `tick32` widened to 64 bits. Widening
// sees every wrap as long as calls come less than 49 days apart; a reading
// that lags behind the last result by up to an hour (another thread stored a
// newer one first) gives the last result, so the count never goes back.
// Constant-initialisable, so a process-wide instance works before any
// constructor has run.
class TickSource {
 public:
  constexpr explicit TickSource(TickCount32Proc tick32) : tick32_(tick32) {}
  TickSource(const TickSource&) = delete;
  TickSource& operator=(const TickSource&) = delete;

  ULONGLONG Now();
  // True when Now() reads the system's own 64-bit counter.
  bool UsesSystemCounter();

 private:
  enum State : int { kUnresolved, kSystem, kWidened };
  State Resolve();
  ULONGLONG Widen();

  TickCount32Proc tick32_;
  std::atomic<TickCount64Proc> system_{nullptr};
  std::atomic<int> state_{kUnresolved};
  std::atomic<ULONGLONG> last_{0};
};

}  // namespace kov
