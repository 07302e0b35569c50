// IdIndex: lazily paged slots, first holder in bucket and chain order.
#include "messenger/names/id_index.h"

#include <algorithm>
#include <new>

namespace zm {

bool IdIndex::Reserve(NameId id) {
    Slot*& page = pages_[id >> kPageBits];
    if (page == nullptr) {
        page = new (std::nothrow) Slot[kPageSize];
    }
    return page != nullptr;
}

void IdIndex::Unreserve(NameId id) {
    Slot*& page = pages_[id >> kPageBits];
    if (page != nullptr && std::none_of(page, page + kPageSize,
                                        [](const Slot& slot) { return slot.entry() != nullptr; })) {
        delete[] page;
        page = nullptr;
    }
}

void IdIndex::Note(NameId id, uint16_t bucket, const NameEntry* entry) {
    Slot& slot = SlotOf(id);
    // A new entry stands at the head of its chain: it comes before every holder in its own
    // bucket and in later buckets, after every holder in earlier ones.
    if (slot.entry() == nullptr || bucket <= slot.bucket()) {
        slot.Set(entry, bucket);
    }
}

void IdIndex::Clear() {
    for (Slot*& page : pages_) {
        delete[] page;
        page = nullptr;
    }
}

}  // namespace zm
