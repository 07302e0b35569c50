// Test access to Posting's internals: its delayed queue. Only tests include this; the contract
// is posting.h.
#ifndef ORVANE_MESSENGER_POSTING_POSTING_PROBE_H
#define ORVANE_MESSENGER_POSTING_POSTING_PROBE_H

#include "posting/posting.h"

namespace zm {

struct PostingProbe {
    static const DelayedQueue& Delayed(const Posting& posting) { return posting.delayed_; }
};

}  // namespace zm

#endif
