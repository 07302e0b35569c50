// The pool of name texts: 2048-byte chunks in a chain, texts packed back to back.
#ifndef ORVANE_MESSENGER_NAMES_STRING_POOL_H
#define ORVANE_MESSENGER_NAMES_STRING_POOL_H

#include <cstdint>

namespace zm {

// One chunk of the pool: capacity bytes of storage, of which the first used are handed out.
struct PoolChunk {
    PoolChunk* next = nullptr;
    uint16_t used = 0;
    uint16_t capacity = 0;
    char* storage = nullptr;
};

// Texts are stored without terminator or alignment and never move, so an address handed out
// stays valid until the pool is emptied. The first chunk lives inside the pool; every further
// chunk is allocated on its own and takes the capacity of the one it is linked behind.
class StringPool {
  public:
    static constexpr uint16_t kChunkCapacity = 2048;
    // Bytes behind every chunk's capacity that are allocated, zeroed and never handed out, so
    // that a reader may copy a text in whole blocks of up to kReadSlack + 1 bytes.
    static constexpr uint16_t kReadSlack = 15;

    // Obtains the first chunk's storage; when that fails the pool stores nothing.
    StringPool();
    ~StringPool();
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

    // Copies length bytes of text into the first chunk with room, in chain order, adding a
    // chunk behind the last when none has room. Returns the copy's address, or null for a
    // length of 0, a text longer than a chunk, no first storage, or a chunk that cannot be
    // obtained; on null nothing was stored.
    const char* Append(const char* text, uint16_t length);

    // Releases every chunk behind the first; the first is kept with nothing used.
    void Empty();

    // Sum of the capacities of all chunks: the space reserved for texts, not the space used.
    uint32_t Allocation() const;

    const PoolChunk& first() const { return first_; }

  private:
    // Links a new empty chunk behind last; null when its record or storage cannot be obtained.
    static PoolChunk* AddChunk(PoolChunk& last);

    PoolChunk first_;
};

}  // namespace zm

#endif
