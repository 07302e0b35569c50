// The index from NameId to the entry that a lookup by id answers with.
#ifndef ORVANE_MESSENGER_NAMES_ID_INDEX_H
#define ORVANE_MESSENGER_NAMES_ID_INDEX_H

#include <cstdint>

#include "orvane/message.h"

namespace zm {

struct NameEntry;

// For each id, the entry that comes first in bucket order and, inside a bucket, in chain order
// (where newer entries stand ahead of older ones). Entries are only ever added, or all dropped
// at once, so noting each new entry keeps the index exact. Slots sit in pages of 256 ids that
// are obtained on first use.
class IdIndex {
  public:
    IdIndex() = default;
    ~IdIndex() { Clear(); }
    IdIndex(const IdIndex&) = delete;
    IdIndex& operator=(const IdIndex&) = delete;

    // Obtains the page that holds id's slot; false when it cannot be obtained.
    bool Reserve(NameId id);
    // Gives back the page of id's slot when no entry is noted in it: undoes a Reserve whose
    // registration was refused. Cannot fail.
    void Unreserve(NameId id);
    // Records entry, just put at the head of bucket's chain, as a holder of id. Reserve(id)
    // must have succeeded. Cannot fail.
    void Note(NameId id, uint16_t bucket, const NameEntry* entry);
    // The entry answering id, or null when no entry holds it. Inline: it is all of a lookup
    // by id but the copy of the text.
    const NameEntry* Find(NameId id) const {
        const Slot* page = pages_[id >> kPageBits];
        return page == nullptr ? nullptr : page[id & (kPageSize - 1)].entry();
    }
    // Forgets every entry and releases the pages.
    void Clear();

  private:
    static constexpr unsigned kPageBits = 8;
    static constexpr unsigned kPageSize = 1u << kPageBits;
    static constexpr unsigned kPageCount = 0x10000u >> kPageBits;

    // The entry's address in the low 48 bits (all a user-space address has on x86-64 and
    // AArch64), its bucket in the high 16: eight bytes a name instead of sixteen.
    struct Slot {
        static constexpr unsigned kBucketShift = 48;
        static constexpr uint64_t kEntryMask = (uint64_t{1} << kBucketShift) - 1;

        const NameEntry* entry() const {
            return reinterpret_cast<const NameEntry*>(bits & kEntryMask);
        }
        uint16_t bucket() const { return static_cast<uint16_t>(bits >> kBucketShift); }
        void Set(const NameEntry* holder, uint16_t holderBucket) {
            bits = reinterpret_cast<uintptr_t>(holder) | uint64_t{holderBucket} << kBucketShift;
        }

        uint64_t bits = 0;
    };

    Slot& SlotOf(NameId id) const { return pages_[id >> kPageBits][id & (kPageSize - 1)]; }

    Slot* pages_[kPageCount] = {};
};

}  // namespace zm

#endif
