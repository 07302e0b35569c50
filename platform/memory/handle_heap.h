// A heap of blocks behind handles: allocation, locking and release with every handle checked.
#ifndef ORVANE_PLATFORM_MEMORY_HANDLE_HEAP_H
#define ORVANE_PLATFORM_MEMORY_HANDLE_HEAP_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace ovplatform {

// Blocks of the C++ heap, each named by a handle value that no heap of the process ever gives
// out again. Handles are keys of a table, so a value that names no live block of this heap is
// refused without being followed. Every operation takes the heap's lock.
class HandleHeap {
  public:
    using Handle = uintptr_t;  // 0 is no handle

    HandleHeap() = default;
    HandleHeap(const HandleHeap&) = delete;
    HandleHeap& operator=(const HandleHeap&) = delete;

    // A new block of size bytes, zero-filled when zeroFill; 0 when the memory cannot be had.
    Handle Allocate(uint32_t size, bool zeroFill);
    // The block's address with its lock count raised; null when handle names no block.
    void* Lock(Handle handle);
    // Lowers the lock count; true while the block stays locked, false when it is unlocked now,
    // was not locked, or handle names no block.
    bool Unlock(Handle handle);
    // Frees the block; false (nothing freed) when handle names no block.
    bool Free(Handle handle);
    // Handle of the block that starts at address; 0 for any other address.
    Handle HandleOf(const void* address) const;
    // Size asked for at allocation; 0 when handle names no block.
    uint32_t SizeOf(Handle handle) const;

  private:
    struct Block {
        std::unique_ptr<unsigned char[]> bytes;
        uint32_t size = 0;
        uint32_t locks = 0;
    };

    mutable std::mutex mutex_;
    std::unordered_map<Handle, Block> blocks_;
    std::unordered_map<const void*, Handle> byAddress_;
};

}  // namespace ovplatform

#endif
