// The "MEM " procedure: an image that is the caller's memory block, read in place.
#include <cstring>
#include <new>

#include "mmio/io_procedure.h"

namespace ovplatform::mmio {
namespace {

class MemoryProcedure final : public IoProcedure {
  public:
    MemoryProcedure(const char* block, DWORD size) : IoProcedure(size), block_(block) {}

    bool Close(bool) override { return true; }  // the block stays the caller's

  private:
    int64_t ReadInside(uint64_t offset, void* out, size_t count) override {
        std::memcpy(out, block_ + offset, count);
        return static_cast<int64_t>(count);
    }

    const char* block_;
};

}  // namespace

OpenResult OpenMemoryBlock(const char* block, DWORD size) {
    if (block == nullptr && size != 0) {
        return {nullptr, MMIOERR_INVALIDPARAM};
    }
    const DWORD capped = size > MMIO_MAXIMAGE ? MMIO_MAXIMAGE : size;
    auto* procedure = new (std::nothrow) MemoryProcedure(block, capped);
    if (procedure == nullptr) {
        return {nullptr, MMIOERR_OUTOFMEMORY};
    }
    return {std::unique_ptr<IoProcedure>(procedure), 0};
}

}  // namespace ovplatform::mmio
