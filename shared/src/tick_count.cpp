#include "kov/tick_count.h"

#include "kov/system_proc.h"

namespace kov {
namespace {

// A reading this far behind the last result is a late reading, not a wrap.
constexpr DWORD kLateReadingMs = 60 * 60 * 1000;

DWORD WINAPI SystemTick32() { return ::GetTickCount(); }

TickSource g_ticks(&SystemTick32);

ULONGLONG WINAPI TickCount64ForImport() { return g_ticks.Now(); }

}  // namespace

// The import slot of GetTickCount64, defined here so that the linker takes it
// instead of kernel32's: code compiled against newer headers and the static
// thread runtime (its timed waits) call through it without the binary
// importing a function that Windows XP lacks. The runtime's link options
// (shared/CMakeLists.txt) make every binary pull this definition in.
#if defined(__i386__)
#define KOV_TICK64_IMPORT_SLOT "__imp__GetTickCount64@0"
#else
#define KOV_TICK64_IMPORT_SLOT "__imp_GetTickCount64"
#endif
extern "C" {
extern TickCount64Proc const kov_tick_count64_import_slot __asm__(KOV_TICK64_IMPORT_SLOT);
TickCount64Proc const kov_tick_count64_import_slot = &TickCount64ForImport;
}

ULONGLONG TickCount64() { return g_ticks.Now(); }

TickSource::State TickSource::Resolve() {
  int state = state_.load(std::memory_order_acquire);
  if (state != kUnresolved) return static_cast<State>(state);
  // Racing first calls find the same function; the last store wins harmlessly.
  auto system = FindSystemProcAs<TickCount64Proc>("kernel32.dll", "GetTickCount64");
  system_.store(system, std::memory_order_relaxed);
  state = system ? kSystem : kWidened;
  state_.store(state, std::memory_order_release);
  return static_cast<State>(state);
}

bool TickSource::UsesSystemCounter() { return Resolve() == kSystem; }

ULONGLONG TickSource::Now() {
  if (Resolve() == kSystem) return system_.load(std::memory_order_relaxed)();
  return Widen();
}

ULONGLONG TickSource::Widen() {
  ULONGLONG last = last_.load();
  for (;;) {
    DWORD low = tick32_();
    DWORD step = low - static_cast<DWORD>(last);  // modulo 2^32: a wrap is a small step
    if (last != 0 && step > 0xFFFFFFFFu - kLateReadingMs) return last;
    ULONGLONG now = last == 0 ? low : last + step;
    if (last_.compare_exchange_weak(last, now)) return now;
  }
}

}  // namespace kov
