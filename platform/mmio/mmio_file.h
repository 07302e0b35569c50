// An open multimedia file: an image from one I/O procedure and a read position in it.
#pragma once

#include <cstdint>
#include <memory>

#include "mmio/io_procedure.h"

namespace ovplatform::mmio {

class MmioFile {
  public:
    explicit MmioFile(std::unique_ptr<IoProcedure> image) : image_(std::move(image)) {}

    // Reads up to count bytes at the position and moves past them; -1 when count is negative,
    // buffer is null or the read failed (the position then stays).
    LONG Read(char* buffer, LONG count);

    // Moves the position; -1 (no move) for an unknown origin or a position outside
    // 0 .. MMIO_MAXIMAGE.
    LONG Seek(LONG offset, int origin);

    // Finds a chunk as mmioDescend describes; on failure chunk and position stay.
    UINT Descend(MMCKINFO* chunk, const MMCKINFO* parent, UINT flags);

    // Closes the image; keepDescriptor leaves a borrowed descriptor open. Gives 0 or
    // CANNOTCLOSE.
    UINT Close(bool keepDescriptor);

  private:
    std::unique_ptr<IoProcedure> image_;
    uint64_t position_ = 0;  // at most MMIO_MAXIMAGE
};

}  // namespace ovplatform::mmio
