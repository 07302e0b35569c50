// Counts every C++ allocation of the process and can make one of them fail: linking
// allocation_counter.cpp into an executable replaces the global operator new for it and for
// every library it loads.
#ifndef ORVANE_TESTING_ALLOCATION_COUNTER_H
#define ORVANE_TESTING_ALLOCATION_COUNTER_H

#include <cstdint>

namespace orvane_testing {

// Calls of any form of operator new so far, in the whole process. Cannot fail.
uint64_t AllocationCount();
// Blocks obtained from operator new and not yet given back. Cannot fail.
int64_t LiveAllocations();
// Makes the nth allocation from now fail (1: the next one): the throwing forms throw
// std::bad_alloc, the nothrow forms give null. 0 disarms. Only that one allocation fails.
void FailAllocation(uint64_t nth);
// True when the allocation armed by FailAllocation has failed since.
bool AllocationFailed();

}  // namespace orvane_testing

#endif
