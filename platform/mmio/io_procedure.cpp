// The bounds check that every I/O procedure shares.
#include "mmio/io_procedure.h"

#include <algorithm>

namespace ovplatform::mmio {

int64_t IoProcedure::Read(uint64_t offset, void* out, size_t count) {
    if (offset >= size_ || count == 0) {
        return 0;
    }
    const uint64_t inside = std::min<uint64_t>(count, size_ - offset);
    return ReadInside(offset, out, static_cast<size_t>(inside));
}

}  // namespace ovplatform::mmio
