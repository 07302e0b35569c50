// The index from a name's text to its id, beside the dictionary's chains.
#ifndef ORVANE_MESSENGER_NAMES_NAME_INDEX_H
#define ORVANE_MESSENGER_NAMES_NAME_INDEX_H

#include <cstdint>

#include "names/string_pool.h"
#include "orvane/message.h"

namespace zm {

// Open addressing with linear probing, at most half full. Each slot is one 64-bit word that
// holds all a lookup needs: the id, the text's length and place in the pool, and eight bits of
// the text's hash as a tag (with a ninth that is always set, so a used slot is never 0). A
// known name is found with one read of the table and one of the text it compares.
class NameIndex {
  public:
    NameIndex() = default;
    ~NameIndex() { delete[] slots_; }
    NameIndex(const NameIndex&) = delete;
    NameIndex& operator=(const NameIndex&) = delete;

    // The id of the text of length bytes at name, whose TextHash is hash; false when it is not
    // in the index. Texts are read from pool.
    bool Find(const StringPool& pool, const char* name, uint16_t length, uint64_t hash,
              NameId* id) const;
    // Makes room for one more name, growing the table (texts read from pool to place them
    // again); false, index unchanged, when memory for it is missing.
    bool Reserve(const StringPool& pool);
    // Records a name not yet in the index; Reserve() must have succeeded. Cannot fail.
    void Insert(uint64_t hash, NameId id, uint16_t length, StringPool::Place place);
    // Forgets every name and releases the table.
    void Clear();

  private:
    // 4 KB first: the few hundred names of a host with the sound service, whose lookups then
    // read a table that stays in the level-1 cache (at 64 KB each name's slot was a line of its
    // own, and lookups waited for it). The first growth goes straight to 64 KB, room for 4,096
    // names, and later ones double: each growth reads every stored text again to place it, so
    // the small first table adds only its few hundred names to what growing from 64 KB costs.
    static constexpr uint32_t kFirstSize = 512;
    static constexpr uint32_t kSecondSize = 8192;

    uint32_t Home(uint64_t hash) const { return static_cast<uint32_t>(hash >> shift_); }
    void Place(uint64_t slot, uint64_t hash);

    uint64_t* slots_ = nullptr;
    uint32_t mask_ = 0;
    uint32_t shift_ = 0;
    uint32_t size_ = 0;
};

}  // namespace zm

#endif
