// EntryPool: growth by doubling blocks.
#include "messenger/posting/entry_pool.h"

#include <algorithm>
#include <new>

namespace zm {

EntryPool::~EntryPool() {
    for (size_t block = 0; block < blockCount_; ++block) {
        delete[] blocks_[block];
    }
}

bool EntryPool::Reserve(size_t count) {
    if (freeCount_ >= count) {
        return true;
    }
    if (blockCount_ == kMaxBlocks) {
        return false;
    }
    // One block always suffices: at least what is missing, and at least the pool's size.
    const size_t added = std::max(capacity_ == 0 ? kFirstBlock : capacity_, count - freeCount_);
    auto* entries = new (std::nothrow) PostedMessage[added];
    if (entries == nullptr) {
        return false;
    }
    for (size_t i = added; i-- > 0;) {
        Give(&entries[i]);
    }
    blocks_[blockCount_++] = entries;
    capacity_ += added;
    return true;
}

}  // namespace zm
