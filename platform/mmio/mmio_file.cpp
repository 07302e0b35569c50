// An open multimedia file: reading, seeking and descending into chunks of its image.
#include "mmio/mmio_file.h"

#include <algorithm>

#include "mmio/chunk_walk.h"

namespace ovplatform::mmio {

// The position advances by the bytes actually delivered, so a short read leaves it just after them
// and a failed one leaves it alone. A null buffer is allowed only with count 0.
LONG MmioFile::Read(char* buffer, LONG count) {
    if (count < 0 || (buffer == nullptr && count > 0)) {
        return -1;
    }
    const int64_t got = image_->Read(position_, buffer, static_cast<size_t>(count));
    if (got < 0) {
        return -1;
    }
    position_ += static_cast<uint64_t>(got);
    return static_cast<LONG>(got);
}

LONG MmioFile::Seek(LONG offset, int origin) {
    int64_t from;
    switch (origin) {
        case SEEK_SET:
            from = 0;
            break;
        case SEEK_CUR:
            from = static_cast<int64_t>(position_);
            break;
        case SEEK_END:
            from = static_cast<int64_t>(image_->Size());
            break;
        default:
            return -1;
    }
    // Computed in 64 bits, so adding the offset cannot overflow. A target past the image's end is
    // accepted up to MMIO_MAXIMAGE, and reads there give 0 bytes.
    const int64_t target = from + offset;
    if (target < 0 || target > static_cast<int64_t>(MMIO_MAXIMAGE)) {
        return -1;
    }
    position_ = static_cast<uint64_t>(target);
    return static_cast<LONG>(target);
}

UINT MmioFile::Descend(MMCKINFO* chunk, const MMCKINFO* parent, UINT flags) {
    if (flags != 0 && flags != MMIO_FINDCHUNK && flags != MMIO_FINDRIFF) {
        return MMIOERR_BADFLAGS;
    }
    if (chunk == nullptr) {
        return MMIOERR_INVALIDPARAM;
    }
    uint64_t end = image_->Size();
    if (parent != nullptr) {
        if (position_ < parent->dwDataOffset) {
            return MMIOERR_INVALIDPARAM;
        }
        // A parent with data offset 8 and size 36 ends the search at 44, or at the image's end if
        // that comes first.
        end = std::min<uint64_t>(end, uint64_t{parent->dwDataOffset} + parent->cksize);
    }
    // chunk is input first and output later: its id and form type are read here, and it is
    // overwritten only on success.
    const ChunkQuery query{flags, chunk->ckid, chunk->fccType};
    FoundChunk found{};
    if (UINT error = FindChunk(*image_, position_, end, query, &found)) {
        return error;
    }
    *chunk = found.info;
    // For a RIFF chunk at 0 this is 12, past header and form type, so the next descend starts at
    // its first subchunk.
    position_ = found.dataPosition;
    return 0;
}

UINT MmioFile::Close(bool keepDescriptor) {
    return image_->Close(keepDescriptor) ? 0 : MMIOERR_CANNOTCLOSE;
}

}  // namespace ovplatform::mmio
