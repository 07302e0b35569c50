// The post ring's message copy.
#include "posting/post_ring.h"

#include <cstring>

namespace zm {
namespace {

// noipa: neither inlined nor specialised for its one size, so memcpy is called, not expanded.
__attribute__((noipa)) void CopyBytes(void* dst, const void* src, size_t size) {
    std::memcpy(dst, src, size);
}

}  // namespace

void CopyMessage(Message* dst, const Message* src) {
    CopyBytes(dst, src, sizeof(Message));
}

}  // namespace zm
