// The I/O procedures behind a multimedia file: where the bytes of an image come from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "orvane/platform/mmio.h"

namespace ovplatform::mmio {

// An image of Size() bytes, read at offsets counted from its start. The image's size is fixed
// when it is opened, so no read ever reaches beyond it.
class IoProcedure {
  public:
    explicit IoProcedure(uint64_t size) : size_(size) {}
    virtual ~IoProcedure() = default;
    IoProcedure(const IoProcedure&) = delete;
    IoProcedure& operator=(const IoProcedure&) = delete;

    uint64_t Size() const { return size_; }

    // Copies up to count bytes at offset into out, never past the image's end. Gives the
    // number copied (0 at or past the end; fewer than asked also when the file behind the image
    // shrank), or -1 when the underlying read failed.
    int64_t Read(uint64_t offset, void* out, size_t count);

    // Releases what the procedure holds; keepDescriptor leaves a borrowed descriptor open.
    // Gives false when closing the descriptor failed (it is released all the same).
    virtual bool Close(bool keepDescriptor) = 0;

  private:
    // Reads count bytes at offset, which Read has already kept inside the image.
    virtual int64_t ReadInside(uint64_t offset, void* out, size_t count) = 0;

    uint64_t size_;
};

// A procedure, or the reason it could not be had (an MMIOERR_ code).
struct OpenResult {
    std::unique_ptr<IoProcedure> procedure;
    UINT error = 0;
};

// The file name, opened read-only on a descriptor of its own. Fails with FILENOTFOUND,
// ACCESSDENIED, CANNOTOPEN (not a regular file, or any other reason) or OUTOFMEMORY.
OpenResult OpenNamedFile(const char* name);

// The open descriptor handle, borrowed: the image starts at its offset now and ends after
// length bytes when length is not 0, at the end of the file in any case. Fails with
// BADFILEHANDLE, CANNOTSEEK or OUTOFMEMORY; the descriptor is then untouched.
OpenResult OpenDescriptor(DWORD handle, DWORD length);

// The caller's block of size bytes, read in place. Fails with INVALIDPARAM for a null block of
// non-zero size, or OUTOFMEMORY.
OpenResult OpenMemoryBlock(const char* block, DWORD size);

}  // namespace ovplatform::mmio
