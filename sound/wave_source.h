// Sound sources: one playing sound each, read from a RIFF WAVE image a block at a time.
#ifndef ORVANE_SOUND_WAVE_SOURCE_H
#define ORVANE_SOUND_WAVE_SOURCE_H

#include <cstdint>

#include "orvane/message.h"
#include "orvane/platform/files.h"
#include "orvane/platform/memory.h"
#include "orvane/platform/mmio.h"
#include "orvane/sound.h"
#include "rules.h"

namespace ovaudio {

// The output device's format, copied into each source at construction.
struct DeviceFormat {
    uint8_t channels = kDeviceChannels;
    uint32_t samplesPerSecond = kDeviceRate;
    uint8_t bitsPerSample = kDeviceBits;
};

constexpr uint8_t kSilence = 127;
// A source reads ahead this many blocks at once.
constexpr uint32_t kReadAheadBlocks = 3;
// What Remaining gives for a looping source that stands exactly at the end of its data: not 0,
// so it stays and its next block starts the next pass.
constexpr int32_t kRemainingAtBoundary = -1;

// One sound the service plays. The channels own it; deleting it posts nothing. The source
// itself tells its requester that its data is used up: Remaining or NextBlock, whichever finds
// it first, posts SOUND_DONE to the request's port, at most once per source.
class SoundSource {
  public:
    virtual ~SoundSource() = default;
    // Bytes of data not yet handed out; 0 when the source is finished and may be deleted.
    // Negative while a looping source's last block ran past its end (WaveSource:
    // kRemainingAtBoundary when it stands exactly at its end). A source that gives 0 has
    // told its requester: its SOUND_DONE went out here unless a block's request sent it before.
    virtual int32_t Remaining() = 0;
    // Nonzero to keep the newly opened source, 0 to discard it (its format is not the
    // device's, or it has no buffer).
    virtual uint16_t IsPlayable() = 0;
    // The next len samples (len is always the block size the source was built with), inside
    // the source's own buffer; valid until the next call. Silence once the data is used up.
    // The first block asked for once the data is used up may post the source's SOUND_DONE
    // (WaveSource: it does, also when it then starts the next pass). Null from a source that
    // IsPlayable refused for want of a buffer.
    virtual const uint8_t* NextBlock(uint16_t len) = 0;
};

// A source over a RIFF WAVE image: a named file, a block of memory or a span of an open file.
// After construction exactly one Open routine runs; a failed open leaves a source without
// data, which plays one block of silence and ends with its SOUND_DONE (looping: silence until
// stopped, with a SOUND_DONE only when the open had read a format).
class WaveSource final : public SoundSource {
  public:
    // blockSize: BufferSize (512 to 8192). The read-ahead buffer, kReadAheadBlocks blocks, is
    // allocated zero-filled from the local heap; without it the source is not playable.
    // nameKey: NameId of "NAME", the field of SOUND_DONE.
    WaveSource(const DeviceFormat& device, uint16_t blockSize, NameId nameKey);
    ~WaveSource() override;
    WaveSource(const WaveSource&) = delete;
    WaveSource& operator=(const WaveSource&) = delete;

    // A NUL-terminated path; null does nothing.
    void OpenFile(const char* name);
    // length bytes of a RIFF WAVE image at block, which must outlive the source.
    void OpenMemory(const void* block, uint32_t length);
    // An open descriptor that the source now owns (closed with it), positioned at the image's
    // start; the image is its next length bytes (0: to the end of the file).
    void OpenHandle(HFILE handle, uint32_t length);

    // Set by the play request once the source is accepted: the alias reported in SOUND_DONE,
    // the port Remaining and NextBlock post it to (0: nobody), the loop count (-1 for ever,
    // n > 0 n more passes, anything else no repeat).
    void SetRequest(NameId alias, PortId port, int16_t loop);

    int32_t Remaining() override;
    uint16_t IsPlayable() override;
    const uint8_t* NextBlock(uint16_t len) override;

    // The source's state, for its tests and the fuzz target; the service reads none of it.
    bool HasBuffer() const { return buffer_ != nullptr; }
    bool HasFile() const { return file_ != nullptr; }
    uint32_t Length() const { return length_; }
    uint32_t Position() const { return position_; }
    bool Done() const { return done_; }

  private:
    enum class FormatRead { kWholeChunk, kPcmRecord };

    void ReadImage(FormatRead how);
    bool ReadWholeFormatChunk(DWORD size);
    bool ReadPcmRecord(DWORD size);
    bool StoreFormat(const void* bytes);
    uint32_t ImageBytesFrom(uint32_t offset);
    void Rewind();
    void Refill();
    void MarkDone();
    void PostDone();
    uint32_t BufferBytes() const { return kReadAheadBlocks * blockSize_; }
    uint8_t* BufferEnd() const { return buffer_ + BufferBytes(); }

    DeviceFormat device_;
    uint16_t blockSize_;
    NameId nameKey_;
    NameId alias_ = 0;
    PortId port_ = 0;
    int16_t loop_ = 0;
    bool done_ = false;
    HMMIO file_ = nullptr;
    uint32_t dataOffset_ = 0;
    HLOCAL bufferHandle_ = nullptr;
    uint8_t* buffer_ = nullptr;
    uint8_t* readPointer_ = nullptr;
    uint32_t length_ = 0;
    uint32_t position_ = 0;
    uint8_t dataChannels_ = 0;
    uint32_t dataRate_ = 0;
    uint8_t dataBits_ = 0;
};

}  // namespace ovaudio

#endif
