// NameDictionary: hash, chain walk, registration and emptying.
#include "messenger/names/name_dictionary.h"

#include "messenger/names/text_bytes.h"

#include <cassert>
#include <cstring>
#include <new>

namespace zm {
namespace {

constexpr uint16_t kHashSeed = 3;
constexpr unsigned kHashRotation = 2;

}  // namespace

// For "A", h goes from 3 to 12 by rotation, then 12 XOR 0x41 gives 77; a following "B" gives 0x134
// XOR 0x42, which is 374.
uint16_t NameHash(const char* name) {
    uint16_t h = kHashSeed;
    for (const char* byte = name; *byte != '\0'; ++byte) {
        // Going through int8_t makes byte 0x80 widen to 0xFF80 whether plain char is signed or
        // not, so the bucket is the same on every platform.
        const auto widened =
            static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(*byte)));
        // The shift is done in int, so the cast has to drop the bits above 16: 0xC000 becomes
        // 0x0003.
        const auto rotated =
            static_cast<uint16_t>((h << kHashRotation) | (h >> (16 - kHashRotation)));
        h = static_cast<uint16_t>(rotated ^ widened);
    }
    return h;
}

bool NameEntry::Matches(const char* name, uint16_t nameLength) const {
    return length == nameLength && SameBytes(text, name, length);
}

NameDictionary::NameDictionary(uint16_t bucketCount) {
    SetBucketCount(bucketCount);
}

NameDictionary::~NameDictionary() {
    Empty();
}

uint16_t NameDictionary::BucketOf(const char* name) const {
    return static_cast<uint16_t>(NameHash(name) % bucketCount_);
}

void NameDictionary::SetBucketCount(uint16_t count) {
    Empty();
    if (count == 0) {
        return;
    }
    buckets_ = new (std::nothrow) NameBucket[count];
    counters_ = new (std::nothrow) uint16_t[count]();
    // One array may exist without the other; Empty() frees whichever was obtained.
    if (buckets_ == nullptr || counters_ == nullptr) {
        Empty();
        return;
    }
    // Set last, so a nonzero count means both arrays exist. Find and Force test it before BucketOf
    // divides by it.
    bucketCount_ = count;
}

// Deleting the buckets also deletes their entries, through the list destructor.
void NameDictionary::Empty() {
    ids_.Clear();
    texts_.Clear();
    pool_.Empty();
    total_ = 0;
    delete[] buckets_;
    buckets_ = nullptr;
    delete[] counters_;
    counters_ = nullptr;
    bucketCount_ = 0;
}

const NameEntry* NameDictionary::Walk(uint16_t bucket, const char* name, uint16_t length) const {
    const NameBucket& chain = buckets_[bucket];
    for (const NameEntry* entry = chain.Head(); entry != nullptr; entry = NameBucket::Next(entry)) {
        if (entry->Matches(name, length)) {
            return entry;
        }
    }
    return nullptr;
}

const NameEntry* NameDictionary::Find(const char* name) const {
    if (name == nullptr || bucketCount_ == 0) {
        return nullptr;
    }
    // Scanning stops one byte past the limit, enough to tell that a name is too long.
    const size_t length = strnlen(name, kMaxNameLength + 1);
    if (length > kMaxNameLength) {
        return nullptr;  // longer than any stored name
    }
    return Walk(BucketOf(name), name, static_cast<uint16_t>(length));
}

NameId NameDictionary::Force(const char* name, NameId id) {
    if (name == nullptr || bucketCount_ == 0) {
        return 0;
    }
    const size_t length = strnlen(name, kMaxNameLength + 1);
    if (length > kMaxNameLength) {
        return 0;
    }
    const uint64_t hash = TextHash(name, length);
    NameId known = 0;
    // The stored id wins over the one passed in: after Force("x", 5), Force("x", 9) returns 5.
    if (texts_.Find(pool_, name, static_cast<uint16_t>(length), hash, &known)) {
        return known;
    }
    // One more name would wrap total_ to 0. Known names were answered above, so they still resolve
    // when the table is full.
    if (total_ == kMaxNames) {
        return 0;
    }
    const uint16_t bucket = BucketOf(name);
    assert(bucket < bucketCount_);
    return Register(bucket, name, static_cast<uint16_t>(length), hash, id) ? id : 0;
}

bool NameDictionary::Register(uint16_t bucket, const char* name, uint16_t length, uint64_t hash,
                              NameId id) {
    // Everything that can fail comes before the first change, so a refusal leaves no trace.
    auto* entry = new (std::nothrow) NameEntry(nullptr, length, id);
    if (entry == nullptr || !ids_.Reserve(id)) {
        delete entry;
        return false;
    }
    StringPool::Place place{};
    // The pool append is the last step that can fail, since the text is not taken back out here.
    // An empty name skips it and keeps a null text.
    if (!texts_.Reserve(pool_) ||
        (length != 0 && (entry->text = pool_.Append(name, length, &place)) == nullptr)) {
        ids_.Unreserve(id);
        delete entry;
        return false;
    }
    // Must precede Note, which relies on the new entry standing at the head of its chain.
    buckets_[bucket].InsertAfter(nullptr, entry);
    ++total_;
    ++counters_[bucket];
    ids_.Note(id, bucket, entry);
    texts_.Insert(hash, id, length, place);
    return true;
}

}  // namespace zm
