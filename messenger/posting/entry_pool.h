// The pool of posted-message entries that the post ring and the delayed queue share.
#ifndef ORVANE_MESSENGER_POSTING_ENTRY_POOL_H
#define ORVANE_MESSENGER_POSTING_ENTRY_POOL_H

#include <cstddef>

#include "orvane/message.h"

namespace zm {

// One posted message: its destination (0: addressed to no port, dropped when its turn comes)
// and a copy. An entry moves from the delayed queue into the ring by its address, not by
// copying it.
struct PostedMessage {
    PortId port;
    Message message;
    PostedMessage* nextFree;  // while the entry is in the pool's free list
};

// Blocks that double the pool each time it grows, never given back before the pool is
// destroyed; free entries in a list, the one given back last taken first (it is the one most
// likely still in the cache). Destroying the pool frees every entry, taken or not.
class EntryPool {
  public:
    EntryPool() = default;
    ~EntryPool();
    EntryPool(const EntryPool&) = delete;
    EntryPool& operator=(const EntryPool&) = delete;

    // Makes sure that count entries are free; false, pool unchanged, when memory is missing.
    bool Reserve(size_t count);
    // A free entry; Reserve must have made sure there is one. Cannot fail.
    PostedMessage* Take() {
        PostedMessage* entry = free_;
        free_ = entry->nextFree;
        --freeCount_;
        return entry;
    }
    // Gives back an entry that Take() gave. Cannot fail.
    void Give(PostedMessage* entry) {
        entry->nextFree = free_;
        free_ = entry;
        ++freeCount_;
    }

    size_t capacity() const { return capacity_; }

  private:
    // 48 doubling blocks hold more than memory does.
    static constexpr size_t kMaxBlocks = 48;
    static constexpr size_t kFirstBlock = 64;

    PostedMessage* free_ = nullptr;
    size_t freeCount_ = 0;
    size_t capacity_ = 0;
    PostedMessage* blocks_[kMaxBlocks] = {};
    size_t blockCount_ = 0;
};

}  // namespace zm

#endif
