// The index from a name's text to its id, beside the dictionary's chains.
#ifndef ORVANE_MESSENGER_NAMES_NAME_INDEX_H
#define ORVANE_MESSENGER_NAMES_NAME_INDEX_H

#include <cstdint>

#include "messenger/names/string_pool.h"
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
    // 64 KB: the few hundred names of a host with the sound service, and a few thousand more,
    // without a growth; each growth reads every stored text again to place it.
    static constexpr uint32_t kFirstSize = 8192;

    uint32_t Home(uint64_t hash) const { return static_cast<uint32_t>(hash >> shift_); }
    void Place(uint64_t slot, uint64_t hash);

    uint64_t* slots_ = nullptr;
    uint32_t mask_ = 0;
    uint32_t shift_ = 0;
    uint32_t size_ = 0;
};

}  // namespace zm

#endif
