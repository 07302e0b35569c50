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
//
// A text goes into the first chunk in chain order with room for it. Beside the chain the pool
// keeps the chunks in an array, numbered in chain order, and a tree of the largest room under
// each node, so that first chunk is found in a few steps however many chunks there are.
class StringPool {
  public:
    static constexpr uint16_t kChunkCapacity = 2048;
    // Bytes behind every chunk's capacity that are allocated, zeroed and never handed out, so
    // that a reader may copy a text in whole blocks of up to kReadSlack + 1 bytes.
    static constexpr uint16_t kReadSlack = 15;
    // Chunks are numbered in 16 bits; a dictionary, with at most 65535 names and a chunk added
    // only for a text that fits in none before it, never reaches the limit.
    static constexpr uint32_t kMaxChunks = 0x10000;

    // Obtains the first chunk's storage; when that fails the pool stores nothing.
    StringPool();
    ~StringPool();
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

    // Where a stored text lies: the chunk's number in chain order and the offset in it.
    struct Place {
        uint16_t chunk;
        uint16_t offset;
    };

    // Copies length bytes of text into the first chunk with room, in chain order, adding a
    // chunk behind the last when none has room, and sets *place when place is not null.
    // Returns the copy's address, or null for a length of 0, a text longer than a chunk, no
    // first storage, or a chunk (or room in the array of chunks) that cannot be obtained; on
    // null nothing was stored.
    const char* Append(const char* text, uint16_t length, Place* place = nullptr);

    // The stored bytes at place. Cannot fail for a place that Append gave.
    const char* TextAt(Place place) const { return storage_[place.chunk] + place.offset; }

    // Releases every chunk behind the first; the first is kept with nothing used.
    void Empty();

    // Sum of the capacities of all chunks: the space reserved for texts, not the space used.
    uint32_t Allocation() const;

    const PoolChunk& first() const { return first_; }

  private:
    // Links a new empty chunk behind last; null when its record or storage cannot be obtained.
    static PoolChunk* AddChunk(PoolChunk& last);
    // Doubles the array of chunks and the room tree (the first time: makes them); false, pool
    // unchanged, when memory is missing.
    bool GrowTree();
    // Number of the first chunk with at least length bytes of room, or chunkCount_ when none.
    uint32_t FirstWithRoom(uint16_t length) const;
    // Writes chunk's room into its leaf and the largest room into every node above it.
    void UpdateRoom(uint32_t chunk);

    static constexpr uint32_t kFirstLeaves = 16;

    PoolChunk first_;
    PoolChunk** chunks_ = nullptr;  // leaves_ entries, chunkCount_ used
    char** storage_ = nullptr;      // each chunk's storage, read without touching the chunk
    uint16_t* room_ = nullptr;      // the tree: node n has children 2n and 2n + 1, leaves behind
    uint32_t leaves_ = 0;
    uint32_t chunkCount_ = 0;
};

}  // namespace zm

#endif
