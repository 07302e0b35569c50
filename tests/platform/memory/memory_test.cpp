// Global and local memory: handles, locking, zero-fill, and refusal of bad handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>

#include "orvane/platform/memory.h"

namespace {

// The two heaps behind one set of calls, so every case runs on both.
struct Heap {
    // Also becomes the ending of the test names.
    const char* name;
    UINT moveable;
    UINT zeroInit;
    // Handles travel as void* so that both handle types fit one signature; the lambdas below have
    // no captures and therefore convert to these plain function pointers.
    void* (*alloc)(UINT flags, DWORD bytes);
    void* (*lock)(void* handle);
    BOOL (*unlock)(void* handle);
    void* (*free)(void* handle);
    void* (*handleOf)(const void* address);
    DWORD (*size)(void* handle);
};

const Heap kGlobalHeap = {
    "global",
    GMEM_MOVEABLE,
    GMEM_ZEROINIT,
    [](UINT f, DWORD n) -> void* { return GlobalAlloc(f, n); },
    [](void* h) { return GlobalLock(static_cast<HGLOBAL>(h)); },
    [](void* h) { return GlobalUnlock(static_cast<HGLOBAL>(h)); },
    [](void* h) -> void* { return GlobalFree(static_cast<HGLOBAL>(h)); },
    [](const void* p) -> void* { return GlobalHandle(p); },
    [](void* h) { return GlobalSize(static_cast<HGLOBAL>(h)); },
};

const Heap kLocalHeap = {
    "local",
    LMEM_MOVEABLE,
    LMEM_ZEROINIT,
    [](UINT f, DWORD n) -> void* { return LocalAlloc(f, n); },
    [](void* h) { return LocalLock(static_cast<HLOCAL>(h)); },
    [](void* h) { return LocalUnlock(static_cast<HLOCAL>(h)); },
    [](void* h) -> void* { return LocalFree(static_cast<HLOCAL>(h)); },
    [](const void* p) -> void* { return LocalHandle(p); },
    [](void* h) -> DWORD { return LocalSize(static_cast<HLOCAL>(h)); },
};

// Runs each TEST_P below once per heap. The bodies use only heap(), so a rule they check holds for
// global and local memory alike.
class HeapTest : public ::testing::TestWithParam<Heap> {
  protected:
    const Heap& heap() const { return GetParam(); }
};

TEST_P(HeapTest, ZeroInitFillsTheBlockAndKeepsItsSize) {
    void* block = heap().alloc(heap().moveable | heap().zeroInit, 5000);
    ASSERT_NE(block, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(heap().lock(block));
    // A moveable block is reached through its handle; only lock gives the address of its bytes.
    ASSERT_NE(bytes, nullptr);
    EXPECT_TRUE(std::all_of(bytes, bytes + 5000, [](unsigned char b) { return b == 0; }));
    EXPECT_EQ(heap().size(block), 5000u);
    // Null from free means success; a handle that is refused comes back instead.
    EXPECT_EQ(heap().free(block), nullptr);
}

TEST_P(HeapTest, LocksNestAndTheAddressStaysTheSame) {
    void* block = heap().alloc(heap().moveable, 16);
    void* first = heap().lock(block);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(heap().lock(block), first);
    // The result tells whether the block is still locked: after two locks the first unlock leaves
    // one and gives true, the second leaves none and gives false.
    EXPECT_TRUE(heap().unlock(block));   // still locked once
    EXPECT_FALSE(heap().unlock(block));  // now unlocked
    EXPECT_FALSE(heap().unlock(block));  // was not locked
    // The unlock too many must not push the count below zero, so the block can be locked again at
    // the same address.
    EXPECT_EQ(heap().lock(block), first);
    EXPECT_EQ(heap().free(block), nullptr);
}

TEST_P(HeapTest, HandleIsFoundFromTheBlockStartOnly) {
    int notABlock = 0;
    void* block = heap().alloc(heap().moveable, 64);
    auto* start = static_cast<unsigned char*>(heap().lock(block));
    EXPECT_EQ(heap().handleOf(start), block);
    // An address inside the block does not count, not even one byte past its start.
    EXPECT_EQ(heap().handleOf(start + 1), nullptr);
    EXPECT_EQ(heap().handleOf(nullptr), nullptr);
    EXPECT_EQ(heap().handleOf(&notABlock), nullptr);
    heap().unlock(block);
    EXPECT_EQ(heap().free(block), nullptr);
    // Only the pointer's value is used here; the memory behind it is already gone.
    EXPECT_EQ(heap().handleOf(start), nullptr);
}

TEST_P(HeapTest, FreedAndMadeUpHandlesAreRefused) {
    void* freed = heap().alloc(heap().moveable, 8);
    void* address = heap().lock(freed);
    ASSERT_EQ(heap().free(freed), nullptr);  // a locked block is freed too
    int local = 0;
    // Null, a freed handle, the freed block's address, the address of a local variable and the
    // highest address. Such a value may not point to readable memory, so a handle has to be
    // recognised without reading through it.
    const void* bad[] = {nullptr, freed, address, &local, reinterpret_cast<void*>(UINTPTR_MAX)};
    for (const void* value : bad) {
        void* handle = const_cast<void*>(value);
        EXPECT_EQ(heap().lock(handle), nullptr);
        EXPECT_FALSE(heap().unlock(handle));
        EXPECT_EQ(heap().size(handle), 0u);
        EXPECT_EQ(heap().free(handle), handle) << "a bad handle comes back from free";
    }
}

TEST_P(HeapTest, HandlesAreNotReused) {
    std::set<void*> seen;
    for (int i = 0; i < 100; ++i) {
        void* block = heap().alloc(heap().moveable, 32);
        // Each block is freed before the next is made, which would let a reused handle turn up at
        // once. The set keeps every handle seen and refuses a second entry of the same value.
        ASSERT_TRUE(seen.insert(block).second);
        heap().free(block);
    }
}

TEST_P(HeapTest, EmptyBlockHasAnAddressOfItsOwn) {
    void* a = heap().alloc(heap().moveable, 0);
    void* b = heap().alloc(heap().moveable, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(heap().lock(a), nullptr);
    // Two empty blocks need different addresses, or the lookup from address to handle below could
    // not tell them apart.
    EXPECT_NE(heap().lock(a), heap().lock(b));
    EXPECT_EQ(heap().size(a), 0u);
    EXPECT_EQ(heap().handleOf(heap().lock(b)), b);
    heap().free(a);
    heap().free(b);
}

TEST_P(HeapTest, UnknownFlagsAreRefused) {
    // Each value is tried alone, so one accepted bit cannot hide behind another that is refused.
    for (UINT flags : {0x0001u, 0x0004u, 0x0100u, 0x8000u}) {
        EXPECT_EQ(heap().alloc(flags, 16), nullptr) << std::hex << flags;
    }
}

// Names the instances by heap, such as ZeroInitFillsTheBlockAndKeepsItsSize/global, where the
// default would be a number.
std::string HeapName(const ::testing::TestParamInfo<Heap>& heap) {
    return heap.param.name;
}

INSTANTIATE_TEST_SUITE_P(BothHeaps, HeapTest, ::testing::Values(kGlobalHeap, kLocalHeap), HeapName);

TEST(Memory, SharedMoveableGlobalBlocksAreAccepted) {
    // The sharing flag is accepted along with the moveable one, unlike the unknown bits above.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 18);
    ASSERT_NE(block, nullptr);
    EXPECT_NE(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(Memory, TheHeapsRefuseEachOthersHandles) {
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, 8);
    HLOCAL local = LocalAlloc(LMEM_MOVEABLE, 8);
    // The address is taken first so that the global lookup can be tried with the start of a real
    // local block.
    void* localAddress = LocalLock(local);
    auto* asLocal = reinterpret_cast<HLOCAL>(global);
    auto* asGlobal = reinterpret_cast<HGLOBAL>(local);
    EXPECT_EQ(LocalLock(asLocal), nullptr);
    // Free hands the foreign handle back and leaves its block alone, which is why both blocks can
    // still be freed by their own heaps at the end.
    EXPECT_EQ(LocalFree(asLocal), asLocal);
    EXPECT_EQ(GlobalLock(asGlobal), nullptr);
    EXPECT_EQ(GlobalFree(asGlobal), asGlobal);
    EXPECT_EQ(GlobalHandle(localAddress), nullptr);
    EXPECT_EQ(GlobalFree(global), nullptr);
    EXPECT_EQ(LocalFree(local), nullptr);
}

}  // namespace
