// A replacement of the global operator new for the test program that fails
// one chosen allocation with std::bad_alloc.
#pragma once

namespace kov_test {

// Lets `allocations` more allocations succeed and fails the one after them.
void FailAllocationAfter(long allocations);
// Stops failing; true when the chosen allocation was reached and failed.
bool StopFailingAllocations();

}  // namespace kov_test
