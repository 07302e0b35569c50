// The RIFF chunk walk: reading chunk headers and searching a span of an image for a chunk.
#pragma once

#include <cstdint>

#include "mmio/io_procedure.h"

namespace ovplatform::mmio {

// A search gives up after this many chunks. Each step moves at least one 8-byte header on, so
// every search ends; the cap bounds the work one search does on a hostile image (a 2 GiB image
// holds 2^28 empty chunks), while real RIFF files hold a handful of chunks before the one
// wanted.
constexpr uint32_t kMaxChunksPerSearch = 1024;

// What a search looks for: the flags of mmioDescend with the id or form type they match.
struct ChunkQuery {
    UINT flags;      // 0, MMIO_FINDCHUNK or MMIO_FINDRIFF
    FOURCC ckid;     // for MMIO_FINDCHUNK
    FOURCC fccType;  // for MMIO_FINDRIFF
};

// A chunk that a search found, and the position just after its header (and form type).
struct FoundChunk {
    MMCKINFO info;
    uint64_t dataPosition;
};

// Searches image from position up to end (end <= image.Size()), skipping chunks that do not
// match together with their pad byte. A found chunk's size is cut to what lies before end.
// Gives 0 and fills found, or CHUNKNOTFOUND (end reached on a chunk boundary, or inside the pad
// byte of the last chunk), TRUNCATEDHEADER (fewer than a header's bytes before end),
// CHUNKOVERRUN (a chunk to skip claims more than lies before end), TOOMANYCHUNKS, CANNOTREAD.
UINT FindChunk(IoProcedure& image, uint64_t position, uint64_t end, const ChunkQuery& query,
               FoundChunk* found);

}  // namespace ovplatform::mmio
