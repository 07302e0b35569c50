// WaveSource: reads a RIFF WAVE image three blocks at a time and hands it out block by block.
#include "wave_source.h"

#include <algorithm>
#include <cstring>

#include "orvane/platform/waveout.h"
#include "orvane/sound.h"
#include "orvane/zmpost.h"
#include "wave_header_walk.h"

namespace ovaudio {
namespace {

constexpr HeaderWalkCalls kPlatformCalls = {&mmioDescend, &mmioSeek};
constexpr DWORD kOpenFlags = MMIO_READ | MMIO_DENYWRITE;
constexpr UINT kFormatBlockFlags = GMEM_MOVEABLE | GMEM_DDESHARE;
// A PCM format record: the size the memory and handle kinds demand, and the least any kind
// can take its members from.
constexpr DWORD kPcmFormatSize = sizeof(PCMWAVEFORMAT);
static_assert(kPcmFormatSize == kPcmRecordSize);
static_assert(kPcmTag == WAVE_FORMAT_PCM);

}  // namespace

WaveSource::WaveSource(const DeviceFormat& device, uint16_t blockSize, NameId nameKey)
    : device_(device), blockSize_(blockSize), nameKey_(nameKey) {
    bufferHandle_ = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, BufferBytes());
    buffer_ = static_cast<uint8_t*>(LocalLock(bufferHandle_));
    readPointer_ = buffer_;
}

WaveSource::~WaveSource() {
    if (file_ != nullptr) {
        mmioClose(file_, 0);  // also closes a handle source's descriptor
    }
    if (bufferHandle_ != nullptr) {
        LocalUnlock(bufferHandle_);
        LocalFree(bufferHandle_);
    }
}

// ---- Opening ------------------------------------------------------------------------------

// Without a buffer the source is never played, so it opens nothing.
void WaveSource::OpenFile(const char* name) {
    if (name == nullptr || buffer_ == nullptr) {
        return;
    }
    file_ = mmioOpen(name, nullptr, kOpenFlags);
    ReadImage(FormatRead::kWholeChunk);
}

void WaveSource::OpenMemory(const void* block, uint32_t length) {
    if (buffer_ == nullptr) {
        return;
    }
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = static_cast<char*>(const_cast<void*>(block));  // only ever read
    info.cchBuffer = length;
    file_ = mmioOpen(nullptr, &info, kOpenFlags);
    ReadImage(FormatRead::kPcmRecord);
}

// The descriptor is the source's from here on: closed with the file, or at once when the
// multimedia file cannot be opened over it (or there is no buffer to play it into).
void WaveSource::OpenHandle(HFILE handle, uint32_t length) {
    if (buffer_ != nullptr) {
        MMIOINFO info{};
        info.fccIOProc = FOURCC_DOS;
        info.adwInfo[0] = static_cast<DWORD>(handle);
        info.cchBuffer = length;
        file_ = mmioOpen(nullptr, &info, kOpenFlags);
    }
    if (file_ == nullptr) {
        if (handle >= 0) {
            _lclose(handle);
        }
        return;
    }
    ReadImage(FormatRead::kPcmRecord);
}

// Walks RIFF "WAVE", "fmt " and "data". Any failure stops the walk and leaves what was set so
// far; a source whose format was never stored (members 0) plays silence.
void WaveSource::ReadImage(FormatRead how) {
    if (file_ == nullptr) {
        return;
    }
    const HeaderWalk walk = WalkWaveHeaders(kPlatformCalls, file_, [&](const MMCKINFO& format) {
        return how == FormatRead::kWholeChunk ? ReadWholeFormatChunk(format.cksize)
                                              : ReadPcmRecord(format.cksize);
    });
    if (walk.stop != HeaderWalkStop::kDataFound) {
        return;
    }
    dataOffset_ = walk.chunk.dwDataOffset;
    length_ = std::min<uint32_t>(walk.chunk.cksize, ImageBytesFrom(dataOffset_));
    Refill();
}

// A named file's format chunk, read whole into a global block of its size. Fails when the
// block cannot be had, the chunk cannot be read whole, is shorter than a PCM record or is not
// PCM; the block is freed on every path.
bool WaveSource::ReadWholeFormatChunk(DWORD size) {
    if (!FormatChunkReadable(size, FormatAccess::kNamedFile) || size > MMIO_MAXIMAGE) {
        return false;
    }
    const HGLOBAL block = GlobalAlloc(kFormatBlockFlags, size);
    void* bytes = GlobalLock(block);
    bool stored = false;
    if (bytes != nullptr && mmioRead(file_, static_cast<char*>(bytes), static_cast<LONG>(size)) ==
                                static_cast<LONG>(size)) {
        stored = StoreFormat(bytes);
    }
    if (block != nullptr) {
        GlobalUnlock(block);
        GlobalFree(block);
    }
    return stored;
}

// A memory or handle image's format chunk: exactly one PCM record. Bytes a short read did not
// deliver stay 0, which is no PCM tag.
bool WaveSource::ReadPcmRecord(DWORD size) {
    if (!FormatChunkReadable(size, FormatAccess::kBlock)) {
        return false;
    }
    unsigned char bytes[kPcmFormatSize] = {};
    mmioRead(file_, reinterpret_cast<char*>(bytes), static_cast<LONG>(kPcmFormatSize));
    return StoreFormat(bytes);
}

// Keeps channels, rate and sample size of a PCM record at bytes; fails for any other tag.
bool WaveSource::StoreFormat(const void* bytes) {
    PCMWAVEFORMAT format;
    std::memcpy(&format, bytes, sizeof format);
    if (format.wf.wFormatTag != kPcmTag) {
        return false;
    }
    dataChannels_ = static_cast<uint8_t>(format.wf.nChannels);
    dataRate_ = format.wf.nSamplesPerSec;
    dataBits_ = static_cast<uint8_t>(format.wBitsPerSample);
    return true;
}

// Bytes of the image from offset to its end; 0 when the end cannot be found. Leaves the
// position at offset.
uint32_t WaveSource::ImageBytesFrom(uint32_t offset) {
    const LONG end = mmioSeek(file_, 0, SEEK_END);
    mmioSeek(file_, static_cast<LONG>(offset), SEEK_SET);
    if (end < 0 || static_cast<uint32_t>(end) < offset) {
        return 0;
    }
    return static_cast<uint32_t>(end) - offset;
}

// ---- Playing ------------------------------------------------------------------------------

void WaveSource::SetRequest(NameId alias, PortId port, int16_t loop) {
    alias_ = alias;
    port_ = port;
    loop_ = loop;
}

// A looping source stays while it has a pass to start, also when its position is exactly its
// length (a pass that ended on a block boundary, or no data at all): its next block rewinds.
int32_t WaveSource::Remaining() {
    if (length_ > position_) {
        return static_cast<int32_t>(length_ - position_);
    }
    if (Repeats(loop_)) {
        return position_ == length_ ? kRemainingAtBoundary
                                    : -static_cast<int32_t>(position_ - length_);
    }
    MarkDone();
    return 0;
}

// A source without a buffer is never kept: it has nothing to hand out. Otherwise the device's
// format keeps it, and so does having no data (a failed open), which plays silence.
uint16_t WaveSource::IsPlayable() {
    if (buffer_ == nullptr) {
        return 0;
    }
    if (IsDeviceFormat(dataChannels_, dataRate_, dataBits_, device_.channels,
                       device_.samplesPerSecond, device_.bitsPerSample)) {
        return 1;
    }
    return length_ == 0 ? 1 : 0;
}

// A source whose sample size is not the device's (also one that never read a format: its
// members are 0) hands out silence and nothing else changes, so it neither ends a pass nor
// posts: played once, Remaining finds it finished after its first block and posts SOUND_DONE;
// looping, it plays silence until it is stopped.
const uint8_t* WaveSource::NextBlock(uint16_t len) {
    if (buffer_ == nullptr) {
        return nullptr;
    }
    if (dataBits_ != device_.bitsPerSample) {
        std::memset(buffer_, kSilence, len);
        return buffer_;
    }
    if (position_ >= length_) {
        MarkDone();
        if (!Repeats(loop_)) {
            std::memset(buffer_, kSilence, len);
            return buffer_;
        }
        Rewind();
    }
    if (readPointer_ == BufferEnd()) {
        Refill();
    }
    const uint8_t* block = readPointer_;
    readPointer_ += len;
    position_ += len;
    return block;
}

// Back to the first sample for the next pass; the next block refills.
void WaveSource::Rewind() {
    mmioSeek(file_, static_cast<LONG>(dataOffset_), SEEK_SET);
    position_ = 0;
    readPointer_ = BufferEnd();
    if (loop_ > 0) {
        --loop_;
    }
}

// Reads the next three blocks, or what is left of the data; every byte the read did not
// deliver (past the data's end, or a short read) becomes silence.
void WaveSource::Refill() {
    const uint32_t left = length_ > position_ ? length_ - position_ : 0;
    const uint32_t wanted = std::min(left, BufferBytes());
    LONG got = 0;
    if (wanted > 0) {
        got = mmioRead(file_, reinterpret_cast<char*>(buffer_), static_cast<LONG>(wanted));
    }
    const uint32_t delivered = got > 0 ? std::min(static_cast<uint32_t>(got), wanted) : 0;
    std::memset(buffer_ + delivered, kSilence, BufferBytes() - delivered);
    readPointer_ = buffer_;
}

// The end of the data has been handled: SOUND_DONE goes out once, if anybody asked for it.
void WaveSource::MarkDone() {
    if (done_) {
        return;
    }
    if (port_ != 0) {
        PostDone();
    }
    done_ = true;
}

void WaveSource::PostDone() {
    Message message;
    MessageInit(&message);
    MessageSetType(&message, SOUND_DONE);
    MessageSetShort(&message, nameKey_, alias_);
    OVPORTPOST(port_, &message, 0);
}

}  // namespace ovaudio
