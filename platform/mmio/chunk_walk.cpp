// The RIFF chunk walk: one header at a time, each skip rounded up to the pad byte.
#include "mmio/chunk_walk.h"

#include <algorithm>

namespace ovplatform::mmio {
namespace {

constexpr uint64_t kHeaderBytes = 8;    // ckid, cksize
constexpr uint64_t kFormTypeBytes = 4;  // fccType after the header of a RIFF or LIST

struct Header {
    FOURCC id = 0;
    DWORD size = 0;
    FOURCC formType = 0;
    bool hasForm = false;  // a RIFF or LIST chunk large enough to hold its form type
};

DWORD LittleEndian(const unsigned char* bytes) {
    return static_cast<DWORD>(bytes[0]) | (static_cast<DWORD>(bytes[1]) << 8) |
           (static_cast<DWORD>(bytes[2]) << 16) | (static_cast<DWORD>(bytes[3]) << 24);
}

// Reads count bytes at position, which the caller has checked lie before end.
UINT ReadExactly(IoProcedure& image, uint64_t position, unsigned char* out, uint64_t count) {
    const int64_t got = image.Read(position, out, count);
    if (got < 0) {
        return MMIOERR_CANNOTREAD;
    }
    return static_cast<uint64_t>(got) == count ? 0 : MMIOERR_TRUNCATEDHEADER;
}

// Reads the header of the chunk at position; end bounds the span it must lie in.
UINT ReadHeader(IoProcedure& image, uint64_t position, uint64_t end, Header* header) {
    unsigned char bytes[kHeaderBytes];
    if (end - position < kHeaderBytes) {
        return MMIOERR_TRUNCATEDHEADER;
    }
    if (UINT error = ReadExactly(image, position, bytes, kHeaderBytes)) {
        return error;
    }
    header->id = LittleEndian(bytes);
    header->size = LittleEndian(bytes + 4);
    const bool isList = header->id == FOURCC_RIFF || header->id == FOURCC_LIST;
    header->hasForm = isList && header->size >= kFormTypeBytes;
    if (!header->hasForm) {
        return 0;
    }
    if (end - position < kHeaderBytes + kFormTypeBytes) {
        return MMIOERR_TRUNCATEDHEADER;
    }
    if (UINT error = ReadExactly(image, position + kHeaderBytes, bytes, kFormTypeBytes)) {
        return error;
    }
    header->formType = LittleEndian(bytes);
    return 0;
}

bool Matches(const Header& header, const ChunkQuery& query) {
    switch (query.flags) {
        case MMIO_FINDCHUNK:
            return header.id == query.ckid;
        case MMIO_FINDRIFF:
            return header.id == FOURCC_RIFF && header.hasForm && header.formType == query.fccType;
        default:
            return true;  // 0: the chunk at the position, whatever it is
    }
}

}  // namespace

UINT FindChunk(IoProcedure& image, uint64_t position, uint64_t end, const ChunkQuery& query,
               FoundChunk* found) {
    for (uint32_t walked = 0; walked < kMaxChunksPerSearch; ++walked) {
        if (position >= end) {
            return MMIOERR_CHUNKNOTFOUND;
        }
        Header header;
        if (UINT error = ReadHeader(image, position, end, &header)) {
            return error;
        }
        const uint64_t data = position + kHeaderBytes;
        const uint64_t dataEnd = data + header.size;  // 64 bits: no size can wrap it
        if (Matches(header, query)) {
            const uint64_t size = std::min(dataEnd, end) - data;
            found->info = {header.id, static_cast<DWORD>(size),
                           header.hasForm ? header.formType : 0, static_cast<DWORD>(data), 0};
            found->dataPosition = data + (header.hasForm ? kFormTypeBytes : 0);
            return 0;
        }
        if (dataEnd > end) {
            return MMIOERR_CHUNKOVERRUN;
        }
        position = dataEnd + (header.size & 1);  // the pad byte after odd-sized data
    }
    return MMIOERR_TOOMANYCHUNKS;
}

}  // namespace ovplatform::mmio
