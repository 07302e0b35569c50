// The handle heap: a table from handle to block, and from block address back to handle.
#include "memory/handle_heap.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <new>

namespace ovplatform {
namespace {

// One counter for every heap, so that a handle of one heap is never a handle of another.
std::atomic<HandleHeap::Handle> gNextHandle{1};

}  // namespace

HandleHeap::Handle HandleHeap::Allocate(uint32_t size, bool zeroFill) {
    // A block of 0 bytes still gets an address of its own, so GlobalHandle can find it.
    const size_t bytes = size == 0 ? 1 : size;
    std::unique_ptr<unsigned char[]> memory(new (std::nothrow) unsigned char[bytes]);
    if (memory == nullptr) {
        return 0;
    }
    if (zeroFill) {
        std::memset(memory.get(), 0, bytes);
    }
    const Handle handle = gNextHandle.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex_);
    // Both entries or neither: a table that cannot grow refuses the block, which is freed.
    const void* address = memory.get();
    try {
        byAddress_.emplace(address, handle);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    try {
        blocks_.emplace(handle, Block{std::move(memory), size, 0});
    } catch (const std::bad_alloc&) {
        byAddress_.erase(address);
        return 0;
    }
    return handle;
}

void* HandleHeap::Lock(Handle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = blocks_.find(handle);
    if (found == blocks_.end()) {
        return nullptr;
    }
    Block& block = found->second;
    if (block.locks < std::numeric_limits<uint32_t>::max()) {
        ++block.locks;
    }
    return block.bytes.get();
}

bool HandleHeap::Unlock(Handle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = blocks_.find(handle);
    if (found == blocks_.end() || found->second.locks == 0) {
        return false;
    }
    return --found->second.locks != 0;
}

bool HandleHeap::Free(Handle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = blocks_.find(handle);
    if (found == blocks_.end()) {
        return false;
    }
    byAddress_.erase(found->second.bytes.get());
    blocks_.erase(found);
    return true;
}

HandleHeap::Handle HandleHeap::HandleOf(const void* address) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = byAddress_.find(address);
    return found == byAddress_.end() ? 0 : found->second;
}

uint32_t HandleHeap::SizeOf(Handle handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = blocks_.find(handle);
    return found == blocks_.end() ? 0 : found->second.size;
}

}  // namespace ovplatform
