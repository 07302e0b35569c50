// StringPool: first-fit packing of texts over a chain of chunks.
#include "messenger/names/string_pool.h"

#include <cstring>
#include <new>

namespace zm {

StringPool::StringPool() {
    first_.capacity = kChunkCapacity;
    first_.storage = new (std::nothrow) char[kChunkCapacity + kReadSlack]();
}

StringPool::~StringPool() {
    Empty();
    delete[] first_.storage;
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

const char* StringPool::Append(const char* text, uint16_t length) {
    // A text longer than a chunk fits nowhere; searching on would add chunks without end.
    if (length == 0 || length > first_.capacity || first_.storage == nullptr) {
        return nullptr;
    }
    PoolChunk* chunk = &first_;
    while (chunk->capacity - chunk->used < length) {
        chunk = chunk->next != nullptr ? chunk->next : AddChunk(*chunk);
        if (chunk == nullptr) {
            return nullptr;
        }
    }
    char* copy = chunk->storage + chunk->used;
    std::memcpy(copy, text, length);
    chunk->used = static_cast<uint16_t>(chunk->used + length);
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
}

uint32_t StringPool::Allocation() const {
    uint32_t total = 0;
    for (const PoolChunk* chunk = &first_; chunk != nullptr; chunk = chunk->next) {
        total += chunk->capacity;
    }
    return total;
}

}  // namespace zm
