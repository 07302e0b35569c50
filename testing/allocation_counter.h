// Counts every C++ allocation of the process: linking allocation_counter.cpp into an
// executable replaces the global operator new for it and for every library it loads.
#ifndef ORVANE_TESTING_ALLOCATION_COUNTER_H
#define ORVANE_TESTING_ALLOCATION_COUNTER_H

#include <cstdint>

namespace orvane_testing {

// Calls of any form of operator new so far, in the whole process. Cannot fail.
uint64_t AllocationCount();

}  // namespace orvane_testing

#endif
