/*
 * Replaces the global operator new and delete, with an atomic countdown shared by all threads that
 * picks the allocation to fail.
 */
#include "failing_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Allocations left before the one that fails; -1 when none fails.
std::atomic<long> g_allocations_left{-1};
std::atomic<bool> g_failed{false};

}  // namespace

void* operator new(size_t size) {
  // Set to 2, the counter lets two allocations pass; the third finds 0, throws and leaves -1, so
  // later ones succeed again.
  if (g_allocations_left.load() >= 0 && g_allocations_left.fetch_sub(1) == 0) {
    g_failed = true;
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which would look like a failure.
  void* block = malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  return block;
}
void operator delete(void* block) noexcept { free(block); }
void operator delete(void* block, size_t) noexcept { free(block); }

namespace kov_test {

void FailAllocationAfter(long allocations) {
  g_failed = false;
  g_allocations_left = allocations;
}

bool StopFailingAllocations() {
  g_allocations_left = -1;
  return g_failed;
}

}  // namespace kov_test
