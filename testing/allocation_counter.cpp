// The replacement of the global operator new behind AllocationCount and FailAllocation. Not
// for sanitizer builds, whose allocator owns these operators.
#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Relaxed order is enough for these atomics: each is a plain count or flag, and no other data is
// published through them. Their constant initialisation means they are ready even for allocations
// made by static constructors.
std::atomic<uint64_t> gAllocations{0};
std::atomic<int64_t> gLive{0};
std::atomic<uint64_t> gFailAt{0};  // the allocation count that fails; 0: none
std::atomic<bool> gFailed{false};

void* Allocate(std::size_t size) noexcept {
    // Refused attempts count too. fetch_add gives the old value, so adding 1 makes this call's own
    // number, which no other thread can share.
    const uint64_t number = gAllocations.fetch_add(1, std::memory_order_relaxed) + 1;
    if (number == gFailAt.load(std::memory_order_relaxed)) {
        gFailAt.store(0, std::memory_order_relaxed);
        gFailed.store(true, std::memory_order_relaxed);
        return nullptr;
    }
    // malloc may give null for size 0, which the callers would take for exhausted memory.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) {
        gLive.fetch_add(1, std::memory_order_relaxed);
    }
    return block;
}

void Release(void* block) noexcept {
    // Deleting null is legal and must not lower the live count.
    if (block != nullptr) {
        gLive.fetch_sub(1, std::memory_order_relaxed);
        std::free(block);
    }
}

}  // namespace

namespace orvane_testing {

uint64_t AllocationCount() {
    return gAllocations.load(std::memory_order_relaxed);
}

int64_t LiveAllocations() {
    return gLive.load(std::memory_order_relaxed);
}

void FailAllocation(uint64_t nth) {
    gFailed.store(false, std::memory_order_relaxed);
    // With 40 allocations counted, nth 1 arms number 41, which the next Allocate takes.
    gFailAt.store(nth == 0 ? 0 : AllocationCount() + nth, std::memory_order_relaxed);
}

bool AllocationFailed() {
    return gFailed.load(std::memory_order_relaxed);
}

}  // namespace orvane_testing

void* operator new(std::size_t size) {
    if (void* block = Allocate(size)) {
        return block;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    // Forwarding counts an array once and throws the same way.
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* block) noexcept {
    Release(block);
}
void operator delete[](void* block) noexcept {
    Release(block);
}
void operator delete(void* block, std::size_t) noexcept {
    Release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    Release(block);
}
