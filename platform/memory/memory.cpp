// GlobalAlloc/LocalAlloc and their companions: thin wrappers over one HandleHeap each.
#include "orvane/platform/memory.h"

#include "internal/lasting.h"
#include "memory/handle_heap.h"

namespace {

using ovplatform::HandleHeap;

// The allocation flags accepted; any other bit gives null before the heap is touched. Only the
// zero-fill flag reaches Allocate, the others pass the check and change nothing.
constexpr UINT kGlobalFlags = GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE;
constexpr UINT kLocalFlags = LMEM_MOVEABLE | LMEM_ZEROINIT;

// Never defined: the tags only make two instantiations of Lasting, each with its own static
// storage. With one tag for both, the Local calls would act on Global blocks.
struct GlobalTag;
struct LocalTag;

// Both heaps live until the process ends, also for callers in other libraries' exit code.
HandleHeap& GlobalHeap() {
    return ovplatform::Lasting<HandleHeap, GlobalTag>();
}

HandleHeap& LocalHeap() {
    return ovplatform::Lasting<HandleHeap, LocalTag>();
}

// The handle's value is itself the table key, not an address. Null becomes 0, which Allocate
// returns only for failure, so a null handle is refused like an unknown one.
template <class H>
HandleHeap::Handle Key(H handle) {
    return reinterpret_cast<HandleHeap::Handle>(handle);
}

template <class H>
H FromKey(HandleHeap::Handle key) {
    return reinterpret_cast<H>(key);
}

}  // namespace

extern "C" {

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
    if ((flags & ~kGlobalFlags) != 0) {
        return nullptr;
    }
    return FromKey<HGLOBAL>(GlobalHeap().Allocate(bytes, (flags & GMEM_ZEROINIT) != 0));
}

void* GlobalLock(HGLOBAL block) {
    return GlobalHeap().Lock(Key(block));
}

BOOL GlobalUnlock(HGLOBAL block) {
    // After two locks, the first unlock gives TRUE (one lock left) and the second FALSE.
    return GlobalHeap().Unlock(Key(block)) ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL block) {
    // Null means success; a handle that names no block comes back unchanged.
    return GlobalHeap().Free(Key(block)) ? nullptr : block;
}

HGLOBAL GlobalHandle(const void* address) {
    return FromKey<HGLOBAL>(GlobalHeap().HandleOf(address));
}

DWORD GlobalSize(HGLOBAL block) {
    // 0 stands both for an unknown handle and for a block allocated with 0 bytes.
    return GlobalHeap().SizeOf(Key(block));
}

HLOCAL LocalAlloc(UINT flags, UINT bytes) {
    if ((flags & ~kLocalFlags) != 0) {
        return nullptr;
    }
    return FromKey<HLOCAL>(LocalHeap().Allocate(bytes, (flags & LMEM_ZEROINIT) != 0));
}

void* LocalLock(HLOCAL block) {
    return LocalHeap().Lock(Key(block));
}

BOOL LocalUnlock(HLOCAL block) {
    return LocalHeap().Unlock(Key(block)) ? TRUE : FALSE;
}

HLOCAL LocalFree(HLOCAL block) {
    return LocalHeap().Free(Key(block)) ? nullptr : block;
}

HLOCAL LocalHandle(const void* address) {
    return FromKey<HLOCAL>(LocalHeap().HandleOf(address));
}

UINT LocalSize(HLOCAL block) {
    return LocalHeap().SizeOf(Key(block));
}

}  // extern "C"
