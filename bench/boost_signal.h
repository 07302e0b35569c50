// The Boost.Signals2 signal the benchmarks compare with: Message* handlers, called in the order
// they were connected, no slot groups.
//
// Every slot is connected ungrouped, and Boost keeps an empty boost::optional<Group> in each
// slot's key. With the default Group, int, that optional stores a plain int left uninitialised
// while empty, and copying the key reads it: GCC, inlining deeper under the sanitizers, warns
// (-Wmaybe-uninitialized). A group type without a value has nothing uninitialised to copy.
#ifndef ORVANE_BENCH_BOOST_SIGNAL_H
#define ORVANE_BENCH_BOOST_SIGNAL_H

#include <functional>

#include <boost/signals2/signal.hpp>

#include "orvane/message.h"

namespace bench {

// The one slot group there is; the benchmarks never name it.
struct NoGroup {
    friend bool operator<(NoGroup, NoGroup) { return false; }
};

using BoostSignal =
    boost::signals2::signal<void(Message*), boost::signals2::optional_last_value<void>, NoGroup>;

}  // namespace bench

#endif
