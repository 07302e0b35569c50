// StringPool: first-fit packing of texts over a chain of chunks.
#include "messenger/names/string_pool.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zm {

// Packs texts back to back into chunks and finds the chunk for a new text through a tree of free
// room. Append asks FirstWithRoom for a chunk number, adds a chunk behind the last when none fits,
// copies the bytes and has UpdateRoom refresh the tree. The arrays chunks_, storage_ and room_
// share the chunk numbers and are replaced together by GrowTree, first on the first Append. Empty
// and Allocation walk the chain instead, so a chunk must be both linked and entered in the arrays.
StringPool::StringPool() {
    first_.capacity = kChunkCapacity;
    first_.storage = new (std::nothrow) char[kChunkCapacity + kReadSlack]();
}

StringPool::~StringPool() {
    // Empty still writes room_, so it has to run before the arrays are released.
    Empty();
    delete[] first_.storage;
    delete[] chunks_;
    delete[] storage_;
    delete[] room_;
}

PoolChunk* StringPool::AddChunk(PoolChunk& last) {
    // Storage first: a record is linked only with its storage, so no chunk without room lingers.
    char* storage = new (std::nothrow) char[last.capacity + kReadSlack]();
    if (storage == nullptr) {
        return nullptr;
    }
    auto* chunk = new (std::nothrow) PoolChunk;
    if (chunk == nullptr) {
        delete[] storage;
        return nullptr;
    }
    chunk->capacity = last.capacity;
    chunk->storage = storage;
    last.next = chunk;
    return chunk;
}

bool StringPool::GrowTree() {
    const uint32_t leaves = leaves_ == 0 ? kFirstLeaves : 2 * leaves_;
    auto* chunks = new (std::nothrow) PoolChunk*[leaves]();
    auto* storage = new (std::nothrow) char*[leaves]();
    auto* room = new (std::nothrow) uint16_t[2 * leaves]();
    if (chunks == nullptr || storage == nullptr || room == nullptr) {
        delete[] chunks;
        delete[] storage;
        delete[] room;
        return false;
    }
    if (chunks_ == nullptr) {
        chunks[0] = &first_;
        storage[0] = first_.storage;
        chunkCount_ = 1;
    } else {
        std::copy(chunks_, chunks_ + chunkCount_, chunks);
        std::copy(storage_, storage_ + chunkCount_, storage);
    }
    delete[] chunks_;
    delete[] storage_;
    delete[] room_;
    chunks_ = chunks;
    storage_ = storage;
    room_ = room;
    leaves_ = leaves;
    // Node numbers depend on leaves_ and the new room_ is all zero, so each chunk's room is
    // entered afresh. Leaves without a chunk stay 0, too little for any length Append lets
    // through.
    for (uint32_t chunk = 0; chunk < chunkCount_; ++chunk) {
        UpdateRoom(chunk);
    }
    return true;
}

// With 16 leaves, chunk 3 has leaf 19, and the loop then refreshes nodes 9, 4, 2 and 1.
void StringPool::UpdateRoom(uint32_t chunk) {
    const PoolChunk& c = *chunks_[chunk];
    uint32_t node = leaves_ + chunk;
    room_[node] = static_cast<uint16_t>(c.capacity - c.used);
    for (node /= 2; node >= 1; node /= 2) {
        room_[node] = std::max(room_[2 * node], room_[2 * node + 1]);
    }
}

uint32_t StringPool::FirstWithRoom(uint16_t length) const {
    if (room_[1] < length) {
        return chunkCount_;
    }
    uint32_t node = 1;
    // The left child is tried first because it holds the lower chunk numbers. When it is too small
    // the right one must fit, since the parent's value is the larger of the two.
    while (node < leaves_) {
        node = room_[2 * node] >= length ? 2 * node : 2 * node + 1;
    }
    return node - leaves_;
}

// With 2000 of 2048 bytes used in the only chunk, a text of 60 bytes opens chunk 1, while a later
// one of 40 still goes into chunk 0 at offset 2000.
const char* StringPool::Append(const char* text, uint16_t length, Place* place) {
    // A text longer than a chunk fits nowhere; searching on would add chunks without end.
    if (length == 0 || length > first_.capacity || first_.storage == nullptr) {
        return nullptr;
    }
    if (chunks_ == nullptr && !GrowTree()) {
        return nullptr;
    }
    uint32_t number = FirstWithRoom(length);
    if (number == chunkCount_) {
        if (chunkCount_ == kMaxChunks || (chunkCount_ == leaves_ && !GrowTree())) {
            return nullptr;
        }
        PoolChunk* chunk = AddChunk(*chunks_[chunkCount_ - 1]);
        if (chunk == nullptr) {
            return nullptr;
        }
        chunks_[chunkCount_] = chunk;
        storage_[chunkCount_++] = chunk->storage;
    }
    PoolChunk& chunk = *chunks_[number];
    char* copy = chunk.storage + chunk.used;
    std::memcpy(copy, text, length);
    if (place != nullptr) {
        *place = {static_cast<uint16_t>(number), chunk.used};
    }
    chunk.used = static_cast<uint16_t>(chunk.used + length);
    UpdateRoom(number);
    return copy;
}

void StringPool::Empty() {
    PoolChunk* chunk = first_.next;
    while (chunk != nullptr) {
        PoolChunk* next = chunk->next;
        delete[] chunk->storage;
        delete chunk;
        chunk = next;
    }
    first_.next = nullptr;
    first_.used = 0;
    if (chunks_ != nullptr) {
        // A released chunk must read as 0 here, or FirstWithRoom would return a number whose chunk
        // is gone.
        std::fill(room_, room_ + 2 * leaves_, uint16_t{0});
        chunkCount_ = 1;
        UpdateRoom(0);
    }
}

uint32_t StringPool::Allocation() const {
    uint32_t total = 0;
    for (const PoolChunk* chunk = &first_; chunk != nullptr; chunk = chunk->next) {
        total += chunk->capacity;
    }
    return total;
}

}  // namespace zm
