// The post ring's message copy.
#include "posting/post_ring.h"

#include <cstring>

namespace zm {
namespace {

// Neither inlined nor specialised for its one size, so memcpy is called, not expanded (GCC's
// noipa; clang has no noipa, and optnone keeps its constant propagation out of the body).
#if defined(__clang__)
#define ORVANE_OUT_OF_LINE __attribute__((noinline, optnone))
#else
#define ORVANE_OUT_OF_LINE __attribute__((noipa))
#endif
ORVANE_OUT_OF_LINE void CopyBytes(void* dst, const void* src, size_t size) {
    std::memcpy(dst, src, size);
}

}  // namespace

void CopyMessage(Message* dst, const Message* src) {
    CopyBytes(dst, src, sizeof(Message));
}

}  // namespace zm
