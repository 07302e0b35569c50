// HandlerList: attach order, holes that dispatches skip, compaction, the handler index.
#include "messenger/ports/handler_list.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <new>

namespace zm {
namespace {

// Keeps handlers in attachment order in an array and calls them in that order, while handlers may
// attach and detach during the calls. Add and Remove look a handler up through SlotOf, which scans
// a short list and probes a hash index once one exists. Remove only nulls the slot, and Compact
// closes such holes later, when depth_ is 0. The array is the source of truth: the index can be
// rebuilt from it, and must be whenever slots move.
constexpr uint32_t kFirstIndexSize = 64;  // entries; kept at most half full
constexpr uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ull;

}  // namespace

HandlerList::~HandlerList() {
    delete[] handlers_;
    delete[] index_;
}

// ---- Index -----------------------------------------------------------------------------

uint32_t HandlerList::Home(PortHandler handler) const {
    // The shift keeps the top bits of the product: 64 entries give a shift of 58 and so a result
    // from 0 to 63.
    const auto bits = reinterpret_cast<uintptr_t>(handler);
    return static_cast<uint32_t>((bits * kHashMultiplier) >> indexShift_);
}

void HandlerList::IndexInsert(PortHandler handler, uint32_t slot) {
    uint32_t at = Home(handler);
    while (index_[at].handler != nullptr) {
        at = (at + 1) & indexMask_;
    }
    index_[at] = {handler, slot};
}

// The handler must be in the index, since the first loop ends only on a match; Remove makes sure
// of that through SlotOf.
void HandlerList::IndexErase(PortHandler handler) {
    uint32_t hole = Home(handler);
    while (index_[hole].handler != handler) {
        hole = (hole + 1) & indexMask_;
    }
    // Backward shift: every later entry of the run that may live in the hole moves into it.
    for (uint32_t at = (hole + 1) & indexMask_; index_[at].handler != nullptr;
         at = (at + 1) & indexMask_) {
        const uint32_t home = Home(index_[at].handler);
        // An entry may move back only if the hole is not before its home, or a probe would miss
        // it. With the hole at 4 and an entry at 6, home 3 gives 3 >= 2 and it moves; home 5 gives
        // 1 >= 2 and it stays.
        const bool reachable = ((at - home) & indexMask_) >= ((at - hole) & indexMask_);
        if (reachable) {
            index_[hole] = index_[at];
            hole = at;
        }
    }
    index_[hole] = {nullptr, 0};
}

void HandlerList::RebuildIndex() {
    std::fill(index_, index_ + indexMask_ + 1, IndexEntry{nullptr, 0});
    for (uint32_t slot = 0; slot < end_; ++slot) {
        if (handlers_[slot] != nullptr) {
            IndexInsert(handlers_[slot], slot);
        }
    }
}

bool HandlerList::GrowIndex() {
    const uint32_t size = index_ == nullptr ? kFirstIndexSize : 2 * (indexMask_ + 1);
    auto* index = new (std::nothrow) IndexEntry[size]();
    if (index == nullptr) {
        return false;
    }
    delete[] index_;
    index_ = index;
    indexMask_ = size - 1;
    indexShift_ = 64 - static_cast<uint32_t>(std::countr_zero(size));
    // This enters only handlers already in the array; Add inserts the new one itself afterwards.
    RebuildIndex();
    return true;
}

uint32_t HandlerList::SlotOf(PortHandler handler) const {
    if (index_ != nullptr) {
        for (uint32_t at = Home(handler); index_[at].handler != nullptr;
             at = (at + 1) & indexMask_) {
            if (index_[at].handler == handler) {
                return index_[at].slot;
            }
        }
        return kNoSlot;
    }
    const PortHandler* found = std::find(handlers_, handlers_ + end_, handler);
    return found == handlers_ + end_ ? kNoSlot : static_cast<uint32_t>(found - handlers_);
}

// ---- Slots ------------------------------------------------------------------------------

bool HandlerList::Grow() {
    constexpr uint16_t kMax = std::numeric_limits<uint16_t>::max();
    if (capacity_ == kMax) {
        return false;
    }
    // Doubling is done in 32 bits and then capped: 40960 slots grow to 65535, not to 81920.
    const auto grown = static_cast<uint16_t>(
        capacity_ == 0 ? kFirstCapacity : std::min<uint32_t>(2u * capacity_, kMax));
    auto* array = new (std::nothrow) PortHandler[grown]();
    if (array == nullptr) {
        return false;
    }
    std::copy(handlers_, handlers_ + end_, array);
    delete[] handlers_;
    handlers_ = array;
    capacity_ = grown;
    return true;
}

// The order of the handlers is kept: A, null, C, null becomes A, C, null, null with end_ 2. end_
// is set before RebuildIndex, which reads it.
void HandlerList::Compact() {
    PortHandler* kept = std::remove(handlers_, handlers_ + end_, nullptr);
    std::fill(kept, handlers_ + end_, nullptr);
    end_ = static_cast<uint16_t>(kept - handlers_);
    if (index_ != nullptr) {
        RebuildIndex();
    }
}

bool HandlerList::Reserve() {
    if (end_ == capacity_) {
        // During a dispatch the holes must stay, because moving handlers would make the loop skip
        // some; the array grows instead.
        if (depth_ == 0 && count_ < end_) {
            Compact();
        } else if (!Grow()) {
            return false;
        }
    }
    const bool wantsIndex = count_ + 1u > kIndexFrom;
    // The 17th handler creates the index with 64 entries and the 33rd doubles it, as 66 > 64.
    // Staying at most half full leaves empty entries, which end every probe.
    if (wantsIndex && (index_ == nullptr || 2u * (count_ + 1u) > indexMask_ + 1)) {
        return GrowIndex();
    }
    return true;
}

bool HandlerList::Add(PortHandler handler) {
    if (SlotOf(handler) != kNoSlot) {
        return true;
    }
    if (!Reserve()) {
        return false;
    }
    handlers_[end_] = handler;
    if (index_ != nullptr) {
        IndexInsert(handler, end_);
    }
    ++end_;
    ++count_;
    return true;
}

void HandlerList::Remove(PortHandler handler) {
    // Holes are null too, so a scan for null could find one and count_ would drop for no handler.
    if (handler == nullptr) {
        return;
    }
    const uint32_t slot = SlotOf(handler);
    if (slot == kNoSlot) {
        return;
    }
    handlers_[slot] = nullptr;
    --count_;
    if (index_ != nullptr) {
        IndexErase(handler);
    }
    if (depth_ == 0 && WantsCompaction()) {
        Compact();
    }
}

void HandlerList::Dispatch(Message* message) {
    // While depth_ is not 0, PortSystem defers deleting this list, so it outlives a handler that
    // detaches the last one.
    ++depth_;
    // end and the array are read again after every call: handlers may attach and detach.
    for (uint32_t slot = 0; slot < end_; ++slot) {
        if (PortHandler handler = handlers_[slot]) {
            handler(message);
        }
    }
    // Only the outermost of nested dispatches reaches 0 and may move handlers.
    if (--depth_ == 0 && WantsCompaction()) {
        Compact();
    }
}

}  // namespace zm
