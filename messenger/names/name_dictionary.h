// The hash table of registered names: buckets of NameEntry chains over a StringPool.
#ifndef ORVANE_MESSENGER_NAMES_NAME_DICTIONARY_H
#define ORVANE_MESSENGER_NAMES_NAME_DICTIONARY_H

#include <cstdint>

#include "messenger/lists/singly_linked_list.h"
#include "messenger/names/id_index.h"
#include "messenger/names/name_index.h"
#include "messenger/names/string_pool.h"
#include "orvane/message.h"

namespace zm {

// The hash of a NUL-terminated name: h starts at 3; for each byte, sign-extended to 16 bits,
// h becomes h rotated left by 2 within 16 bits XOR the byte. Cannot fail.
uint16_t NameHash(const char* name);

// One registered name. The text lies in the dictionary's pool and is not NUL-terminated; it is
// null only for the empty name. Destroying an entry leaves its text in the pool.
struct NameEntry : ListNode {
    NameEntry(const char* storedText, uint16_t textLength, NameId nameId)
        : text(storedText), length(textLength), id(nameId) {}

    // True when the entry's text is exactly the nameLength bytes at name.
    bool Matches(const char* name, uint16_t nameLength) const;

    const char* text;
    uint16_t length;
    NameId id;
};

// A chain of entries, newest at the head; destroying it destroys its entries.
using NameBucket = SinglyLinkedList<NameEntry>;

// Names are only ever added, or all dropped at once by SetBucketCount. No two entries have
// the same text; ids may repeat (a caller can force any id). total and every bucket counter
// are 16-bit, so at most kMaxNames names exist, and a name has at most kMaxNameLength bytes
// because its text must fit in one pool chunk.
//
// The chains and their counters are the dictionary's record of what was registered where (the
// statistics file shows them); registration by text asks a NameIndex beside them whether the
// name is known, so it never walks a chain.
class NameDictionary {
  public:
    static constexpr uint16_t kMaxNames = 0xFFFF;
    static constexpr uint16_t kMaxNameLength = StringPool::kChunkCapacity;

    // An empty dictionary with bucketCount buckets (none when they cannot be obtained, and then
    // every registration is refused).
    explicit NameDictionary(uint16_t bucketCount);
    virtual ~NameDictionary();
    NameDictionary(const NameDictionary&) = delete;
    NameDictionary& operator=(const NameDictionary&) = delete;

    // The bucket of a NUL-terminated name: its hash modulo the bucket count. Every lookup and
    // registration by text goes through this. Needs at least one bucket.
    virtual uint16_t BucketOf(const char* name) const;

    // Empties the dictionary, then makes count empty buckets with zero counters. When the
    // buckets or counters cannot be obtained the dictionary is left with none.
    void SetBucketCount(uint16_t count);

    // The entry whose text is name, or null; also null for a null name.
    const NameEntry* Find(const char* name) const;

    // The id of name when it is registered; otherwise registers it with id and returns id.
    // Returns 0, registering nothing, for a null name, a name longer than kMaxNameLength, a
    // new name once kMaxNames exist, and when memory for the entry or its text is missing.
    NameId Force(const char* name, NameId id);

    // The first entry holding id in bucket order and chain order, or null.
    const NameEntry* FindId(NameId id) const { return ids_.Find(id); }

    uint16_t total() const { return total_; }
    uint16_t bucketCount() const { return bucketCount_; }
    uint16_t counter(uint16_t bucket) const { return counters_[bucket]; }
    const NameBucket& bucket(uint16_t index) const { return buckets_[index]; }
    const StringPool& pool() const { return pool_; }

  private:
    // The entry of bucket whose text is the length bytes at name, or null.
    const NameEntry* Walk(uint16_t bucket, const char* name, uint16_t length) const;
    // Puts a new entry at the head of bucket and into the index (hash is the name's
    // TextHash); false, nothing changed, when memory is missing.
    bool Register(uint16_t bucket, const char* name, uint16_t length, uint64_t hash, NameId id);
    // Drops every entry, bucket and counter and empties the pool; the first chunk stays.
    void Empty();

    uint16_t total_ = 0;
    NameBucket* buckets_ = nullptr;
    uint16_t* counters_ = nullptr;
    StringPool pool_;
    uint16_t bucketCount_ = 0;
    IdIndex ids_;
    NameIndex texts_;
};

}  // namespace zm

#endif
