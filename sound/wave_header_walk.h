// The walk over a RIFF WAVE image's headers that the service makes on opening a sound: RIFF
// "WAVE", its "fmt " chunk, the format read by the caller, then "data" behind the format chunk
// and its pad byte. The service walks with the platform's calls; the host, which loads the
// platform, walks with the calls it loaded to check that the service finds what it found.
#ifndef ORVANE_SOUND_WAVE_HEADER_WALK_H
#define ORVANE_SOUND_WAVE_HEADER_WALK_H

#include <cstdint>

#include "orvane/platform/mmio.h"
#include "rules.h"

namespace ovaudio {

// The calls the walk makes.
struct HeaderWalkCalls {
    decltype(&::mmioDescend) mmioDescend;
    decltype(&::mmioSeek) mmioSeek;
};

// Where a walk stopped; kDataFound when it went through.
enum class HeaderWalkStop {
    kNoFormatChunk,
    kFormatNotRead,
    kBehindFormatUnreachable,
    kNoDataChunk,
    kDataFound
};

struct HeaderWalk {
    HeaderWalkStop stop = HeaderWalkStop::kNoFormatChunk;
    UINT error = 0;    // the descend's error when a chunk was not found
    MMCKINFO chunk{};  // the "fmt " chunk, and once found the "data" chunk
};

// Walks file's headers. readFormat(formatChunk) reads the format with the position at the
// chunk's data and tells whether the walk goes on; it may leave the position anywhere. Any
// failure stops the walk at once.
template <class ReadFormat>
HeaderWalk WalkWaveHeaders(const HeaderWalkCalls& mmio, HMMIO file, ReadFormat&& readFormat) {
    HeaderWalk walk;
    MMCKINFO parent{};
    parent.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    walk.chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    walk.error = mmio.mmioDescend(file, &parent, nullptr, MMIO_FINDRIFF);
    if (walk.error == 0) {
        walk.error = mmio.mmioDescend(file, &walk.chunk, &parent, MMIO_FINDCHUNK);
    }
    if (walk.error != 0) {
        return walk;
    }
    walk.stop = HeaderWalkStop::kFormatNotRead;
    if (!readFormat(static_cast<const MMCKINFO&>(walk.chunk))) {
        return walk;
    }
    walk.stop = HeaderWalkStop::kBehindFormatUnreachable;
    const uint64_t behindFormat = BehindChunk(walk.chunk.dwDataOffset, walk.chunk.cksize);
    if (behindFormat > MMIO_MAXIMAGE ||
        mmio.mmioSeek(file, static_cast<LONG>(behindFormat), SEEK_SET) < 0) {
        return walk;
    }
    walk.stop = HeaderWalkStop::kNoDataChunk;
    walk.chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    walk.error = mmio.mmioDescend(file, &walk.chunk, &parent, MMIO_FINDCHUNK);
    if (walk.error == 0) {
        walk.stop = HeaderWalkStop::kDataFound;
    }
    return walk;
}

}  // namespace ovaudio

#endif
