// NameDictionary: hash, chain walk, registration and emptying.
#include "messenger/names/name_dictionary.h"

#include <cassert>
#include <cstring>
#include <new>

namespace zm {
namespace {

constexpr uint16_t kHashSeed = 3;
constexpr unsigned kHashRotation = 2;

template <class Word>
Word LoadWord(const char* bytes) {
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// True when the size bytes at a and at b are the same; reads only those bytes of each. Every
// lookup compares the name it finds in full, and names are short: whole words, the last one
// overlapping the one before, do it without the call of memcmp, which cost a fifth of a lookup.
bool SameBytes(const char* a, const char* b, size_t size) {
    if (size >= sizeof(uint64_t)) {
        size_t at = 0;
        for (; at + sizeof(uint64_t) < size; at += sizeof(uint64_t)) {
            if (LoadWord<uint64_t>(a + at) != LoadWord<uint64_t>(b + at)) {
                return false;
            }
        }
        const size_t last = size - sizeof(uint64_t);
        return LoadWord<uint64_t>(a + last) == LoadWord<uint64_t>(b + last);
    }
    if (size >= sizeof(uint32_t)) {
        const size_t last = size - sizeof(uint32_t);
        return LoadWord<uint32_t>(a) == LoadWord<uint32_t>(b) &&
               LoadWord<uint32_t>(a + last) == LoadWord<uint32_t>(b + last);
    }
    for (size_t at = 0; at < size; ++at) {
        if (a[at] != b[at]) {
            return false;
        }
    }
    return true;
}

}  // namespace

uint16_t NameHash(const char* name) {
    uint16_t h = kHashSeed;
    for (const char* byte = name; *byte != '\0'; ++byte) {
        const auto widened =
            static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(*byte)));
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
    if (buckets_ == nullptr || counters_ == nullptr) {
        Empty();
        return;
    }
    bucketCount_ = count;
}

void NameDictionary::Empty() {
    ids_.Clear();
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
    const uint16_t bucket = BucketOf(name);
    assert(bucket < bucketCount_);
    if (const NameEntry* known = Walk(bucket, name, static_cast<uint16_t>(length))) {
        return known->id;
    }
    if (total_ == kMaxNames) {
        return 0;
    }
    return Register(bucket, name, static_cast<uint16_t>(length), id) ? id : 0;
}

bool NameDictionary::Register(uint16_t bucket, const char* name, uint16_t length, NameId id) {
    // Everything that can fail comes before the first change, so a refusal leaves no trace.
    auto* entry = new (std::nothrow) NameEntry(nullptr, length, id);
    if (entry == nullptr || !ids_.Reserve(id)) {
        delete entry;
        return false;
    }
    if (length != 0) {
        entry->text = pool_.Append(name, length);
        if (entry->text == nullptr) {
            ids_.Unreserve(id);
            delete entry;
            return false;
        }
    }
    buckets_[bucket].InsertAfter(nullptr, entry);
    ++total_;
    ++counters_[bucket];
    ids_.Note(id, bucket, entry);
    return true;
}

}  // namespace zm
