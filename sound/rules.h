// The sound service's rules as pure functions: which channel a sound takes, whether a format
// plays, how writes are paced, when a tick fills a buffer, when a new sound is mixed into the
// buffers already filled, and how many blocks a sound takes before it leaves its channel. The
// service applies them to its state and the host (orvane) to its picture of that state, both
// through this header, so the two cannot disagree. Nothing here keeps state, allocates or fails.
#ifndef ORVANE_SOUND_RULES_H
#define ORVANE_SOUND_RULES_H

#include <algorithm>
#include <cstdint>

#include "orvane/sound.h"

namespace ovaudio {

// ---- Channels ------------------------------------------------------------------------------

constexpr unsigned kChannelCount = 4;
// Channels 0 and 1 form pair 0, channels 2 and 3 pair 1.
constexpr unsigned kChannelsPerPair = 2;

// What the choice sees of a channel. A smaller priority is more important.
struct ChannelView {
    bool occupied = false;
    int priority = 0;
};

// The channel of pair (0 or 1) that a sound of priority takes: the pair's first channel if it
// is free, else its second if free, else the first if its priority is no more important than
// priority, else the second on the same terms. -1 when none qualifies.
constexpr int ChooseChannel(const ChannelView (&channels)[kChannelCount], unsigned pair,
                            int priority) {
    const unsigned first = pair * kChannelsPerPair;
    const unsigned second = first + 1;
    if (!channels[first].occupied) {
        return static_cast<int>(first);
    }
    if (!channels[second].occupied) {
        return static_cast<int>(second);
    }
    if (channels[first].priority >= priority) {
        return static_cast<int>(first);
    }
    if (channels[second].priority >= priority) {
        return static_cast<int>(second);
    }
    return -1;
}

// ---- Formats -------------------------------------------------------------------------------

// The one format the device plays: PCM, mono, SOUND_SAMPLES_PER_SECOND, 8 bits.
constexpr uint16_t kPcmTag = 1;
constexpr uint16_t kDeviceChannels = 1;
constexpr uint32_t kDeviceRate = SOUND_SAMPLES_PER_SECOND;
constexpr uint16_t kDeviceBits = 8;
// A PCM format record's size: the least a "fmt " chunk holds, and all a block's may hold.
constexpr uint32_t kPcmRecordSize = 16;

// How a play request hands a sound over: a named file, or a memory block or an open file's
// span.
enum class FormatAccess { kNamedFile, kBlock };

// Whether a "fmt " chunk of size bytes is read at all: a named file's whole chunk when it
// holds at least a PCM record, a block's only when it is exactly one.
constexpr bool FormatChunkReadable(uint32_t size, FormatAccess access) {
    return access == FormatAccess::kNamedFile ? size >= kPcmRecordSize : size == kPcmRecordSize;
}

// Whether samples of this layout are the device's own and play as they are: the one device
// format, or the one a source was given of its device.
constexpr bool IsDeviceFormat(uint32_t channels, uint32_t rate, uint32_t bits,
                              uint32_t deviceChannels = kDeviceChannels,
                              uint32_t deviceRate = kDeviceRate,
                              uint32_t deviceBits = kDeviceBits) {
    return channels == deviceChannels && rate == deviceRate && bits == deviceBits;
}

// Why a sound of this format is not heard, in the order the reasons are told.
enum class FormatVerdict {
    kPlays,
    kShortRecord,      // the "fmt " chunk is smaller than a PCM record
    kNotPcm,           // the tag is not PCM
    kNotDeviceFormat,  // PCM, but not the device's channels, rate and sample size
    kRecordSize,       // a block's "fmt " chunk is not exactly one PCM record
};

constexpr FormatVerdict FormatPlayable(uint16_t tag, uint32_t channels, uint32_t rate,
                                       uint32_t bits, uint32_t fmtSize, FormatAccess access) {
    if (fmtSize < kPcmRecordSize) {
        return FormatVerdict::kShortRecord;
    }
    if (tag != kPcmTag) {
        return FormatVerdict::kNotPcm;
    }
    if (!IsDeviceFormat(channels, rate, bits)) {
        return FormatVerdict::kNotDeviceFormat;
    }
    if (!FormatChunkReadable(fmtSize, access)) {
        return FormatVerdict::kRecordSize;
    }
    return FormatVerdict::kPlays;
}

// Where the search for "data" starts: behind a chunk of size bytes whose data starts at
// dataOffset, and behind its pad byte when size is odd.
constexpr uint64_t BehindChunk(uint32_t dataOffset, uint32_t size) {
    return uint64_t{dataOffset} + size + (size & 1);
}

// ---- Pacing --------------------------------------------------------------------------------

// Milliseconds one buffer of bufferSize samples plays.
constexpr uint32_t BufferMs(uint32_t bufferSize, uint32_t samplesPerSecond = kDeviceRate) {
    return 1000u * bufferSize / samplesPerSecond;
}

// Milliseconds between writes to the device: a quarter of a buffer's duration.
constexpr uint32_t WriteIntervalMs(uint32_t bufferSize, uint32_t samplesPerSecond = kDeviceRate) {
    return BufferMs(bufferSize, samplesPerSecond) >> 2;
}

// Whether a tick at now writes the next filled buffer: more than interval milliseconds after
// the last tick that was due, in wrapping milliseconds.
constexpr bool WriteDue(uint32_t now, uint32_t lastWrite, uint32_t interval) {
    return now - lastWrite > interval;
}

// ---- The buffer cycle ----------------------------------------------------------------------

// Whether a tick's fill cycle fills a buffer with the mix of the playing sounds and then reaps
// the sounds that ended: the device is open, a channel holds a sound and a buffer is free.
constexpr bool FillCycleRuns(bool deviceOpen, unsigned occupied, bool bufferFree) {
    return deviceOpen && occupied != 0 && bufferFree;
}

// Whether a sound just placed on its channel is mixed into every buffer filled and not yet
// written: the device is open and another sound plays besides it (occupied counts it too).
constexpr bool PreFillRuns(bool deviceOpen, unsigned occupied) {
    return deviceOpen && occupied >= 2;
}

// A source hands out one block of a buffer's size per fill: the blocks one pass over
// dataBytes takes, at least one (a pass with no data still gives a block of silence).
constexpr uint64_t PassBlocks(uint64_t dataBytes, uint32_t blockBytes) {
    const uint64_t size = blockBytes;
    return std::max<uint64_t>(1, (dataBytes + size - 1) / size);
}

// Loop counts that repeat: -1 for ever, n > 0 for n more passes. Anything else plays once.
constexpr bool Repeats(int loop) {
    return loop == -1 || loop > 0;
}

// The blocks a sound of dataBytes hands out before the fill cycle that took the last of them
// reaps it: a pass (PassBlocks) for its first pass and for each of the loop count's repeats; 0
// for one that loops for ever and is never reaped. A sound without data has no first pass to
// hand out: its first block already finds the data used up and, when the sound repeats, starts
// the next pass, so it takes a block for each repeat, or its one block of silence when it plays
// once.
constexpr uint64_t PlayBlocks(uint64_t dataBytes, uint32_t blockBytes, int loop) {
    if (loop == -1) {
        return 0;
    }
    const uint64_t repeats = loop > 0 ? static_cast<uint64_t>(loop) : 0;
    if (dataBytes == 0) {
        return std::max<uint64_t>(1, repeats);
    }
    return PassBlocks(dataBytes, blockBytes) * (repeats + 1);
}

// Whether the fill cycle that took a sound's blocksTaken-th block reaps it, for a sound whose
// whole play is playBlocks (PlayBlocks).
constexpr bool ReapedAfter(uint64_t blocksTaken, uint64_t playBlocks) {
    return playBlocks != 0 && blocksTaken >= playBlocks;
}

}  // namespace ovaudio

#endif
