// NameIndex: the packed slots, lookup by text, growth.
#include "names/name_index.h"

#include <bit>
#include <new>

#include "names/text_bytes.h"

namespace zm {
namespace {

// Slot layout, low bits first: id 16, length 12 (0 to 2048), chunk 16, offset 11, tag 9.
constexpr unsigned kLengthShift = 16;
constexpr unsigned kChunkShift = 28;
constexpr unsigned kOffsetShift = 44;
// Each shift is the previous one plus that field's width: 16 + 12 = 28, 28 + 16 = 44, 44 + 11 =
// 55, and 55 + 9 fills the word.
constexpr unsigned kTagShift = 55;
constexpr uint64_t kLengthMask = 0xFFF;
constexpr uint64_t kChunkMask = 0xFFFF;
constexpr uint64_t kOffsetMask = 0x7FF;
constexpr uint64_t kTagSet = 0x100;  // always set in a used slot

// The tag takes the low hash bits while Home takes the high ones, so neighbours in a probe run
// still tend to differ in tag. A low byte of 0x2A gives 0x12A.
uint64_t TagOf(uint64_t hash) {
    return (kTagSet | (hash & 0xFF)) << kTagShift;
}

// Fields are not masked here, so an offset above 0x7FF would spill into the tag.
uint64_t Pack(uint64_t hash, NameId id, uint16_t length, StringPool::Place place) {
    return TagOf(hash) | uint64_t{place.offset} << kOffsetShift |
           uint64_t{place.chunk} << kChunkShift | uint64_t{length} << kLengthShift | id;
}

uint16_t LengthOf(uint64_t slot) {
    return static_cast<uint16_t>((slot >> kLengthShift) & kLengthMask);
}

StringPool::Place PlaceOf(uint64_t slot) {
    return {static_cast<uint16_t>((slot >> kChunkShift) & kChunkMask),
            static_cast<uint16_t>((slot >> kOffsetShift) & kOffsetMask)};
}

}  // namespace

bool NameIndex::Find(const StringPool& pool, const char* name, uint16_t length, uint64_t hash,
                     NameId* id) const {
    if (slots_ == nullptr) {
        return false;
    }
    // Tag and length in one comparison: the bits between them are the place, masked out.
    constexpr uint64_t kKeyMask = ~uint64_t{0} << kTagShift | kLengthMask << kLengthShift;
    const uint64_t key = TagOf(hash) | uint64_t{length} << kLengthShift;
    // The table is at most half full, so the probe always reaches an empty slot and ends.
    for (uint32_t at = Home(hash);; at = (at + 1) & mask_) {
        const uint64_t slot = slots_[at];
        if (slot == 0) {
            return false;
        }
        // Different texts can share tag and length, so the bytes decide; an empty name has none to
        // compare.
        if ((slot & kKeyMask) == key &&
            (length == 0 || SameBytes(pool.TextAt(PlaceOf(slot)), name, length))) {
            *id = static_cast<NameId>(slot);
            return true;
        }
    }
}

void NameIndex::Place(uint64_t slot, uint64_t hash) {
    uint32_t at = Home(hash);
    while (slots_[at] != 0) {
        at = (at + 1) & mask_;
    }
    slots_[at] = slot;
}

bool NameIndex::Reserve(const StringPool& pool) {
    const uint32_t capacity = slots_ == nullptr ? 0 : mask_ + 1;
    // With 512 slots the 256th name still fits, and the 257th makes the table grow to 8192.
    if (2 * (size_ + 1) <= capacity) {
        return true;
    }
    const uint32_t grown =
        capacity == 0 ? kFirstSize : (capacity < kSecondSize ? kSecondSize : 2 * capacity);
    auto* slots = new (std::nothrow) uint64_t[grown]();
    if (slots == nullptr) {
        return false;
    }
    uint64_t* old = slots_;
    // The new table, mask and shift must be in place before the loop, because Place() works on the
    // members.
    slots_ = slots;
    mask_ = grown - 1;
    // Home keeps the top bits of the hash: 512 slots give a shift of 55, leaving 9 bits.
    shift_ = 64 - static_cast<uint32_t>(std::countr_zero(grown));
    for (uint32_t at = 0; at < capacity; ++at) {
        if (const uint64_t slot = old[at]) {
            const uint16_t length = LengthOf(slot);
            const char* text = length == 0 ? nullptr : pool.TextAt(PlaceOf(slot));
            // A slot keeps only eight hash bits, so the full hash is computed again from the text.
            // size_ stays as it is, since Place() does not count.
            Place(slot, TextHash(text, length));
        }
    }
    delete[] old;
    return true;
}

void NameIndex::Insert(uint64_t hash, NameId id, uint16_t length, StringPool::Place place) {
    Place(Pack(hash, id, length, place), hash);
    ++size_;
}

void NameIndex::Clear() {
    delete[] slots_;
    slots_ = nullptr;
    mask_ = 0;
    shift_ = 0;
    size_ = 0;
}

}  // namespace zm
