// HeardTimes: when each sound was heard. The host mirrors the service's buffer cycle from
// what it sends and what the device reports, to know which sounds each buffer carries:
//
// - At SOUND_PLAY the sound of the same alias leaves, a channel of the pair is chosen by
//   priority, and when another sound plays too, the new one's blocks are mixed into every
//   buffer filled and not yet written (the service's pre-fill).
// - At each SOUND_TICK, after the write that is due, a free buffer (when the device is open,
//   a sound plays and one is free) is filled with the next block of every sound on a channel;
//   a sound whose last block that was leaves its channel.
// - Buffers are written in the order they were filled, so the n-th buffer the device takes
//   is the n-th filled; a buffer is free again once its MM_WOM_DONE reaches the service.
//
// A sound's passes take ceil(data bytes / buffer size) blocks each, the last one padded with
// silence, so the block count says exactly when it leaves and which part of a buffer holds
// its samples. The device's reports (PlatformSetWaveTap) then give when each buffer played.
// An underrun is a gap in playing (the device ran out of buffers) that cut a sound short: a
// sound heard before the gap was heard after it. The wait before a sound first sounds is none.
#ifndef ORVANE_APPS_HEARD_TIMES_H
#define ORVANE_APPS_HEARD_TIMES_H

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "channel_slots.h"
#include "indexed_records.h"
#include "level_strip.h"
#include "sound_host.h"

namespace orvane {

enum class Outcome { kPlaying, kEnded, kReplaced, kStopped };

struct Span {
    uint32_t from = 0;
    uint32_t to = 0;
};

// One sound that the service took, in run milliseconds.
struct HeardSound {
    std::string alias;
    std::string label;  // the alias given, else the file name
    std::string file;   // the file name
    std::string said;   // what the done line calls it
    int channel = 0;
    int priority = 0;
    int loop = 0;
    uint32_t heldFrom = 0;  // the request
    uint32_t heldTo = 0;    // when its channel became free (the run's end while kPlaying)
    Outcome how = Outcome::kPlaying;
    std::vector<Span> heard;  // when its samples played, in order; gaps between the spans
    std::optional<uint32_t> firstPassHeard;  // when its first pass's last sample played
};

struct RefusedRequest {
    uint32_t at = 0;
    int pair = 0;
    std::string alias;
    std::string label;
    std::string file;
    std::string reason;
};

struct Underrun {
    Span gap;           // the device played silence from to
    std::string sound;  // a sound it cut short
};

class HeardTimes : public DeviceListener {
  public:
    using LineSink = std::function<void(const std::string& line)>;

    // buffers, bufferSize: SOUND_START's.
    HeardTimes(int buffers, int bufferSize);

    // --verbose's "done" lines, when a sound's first pass has been heard to its end.
    void OnLine(LineSink sink) { sink_ = std::move(sink); }
    // Keeps the samples of written buffers for the level strip (a device without a file),
    // placed at the time each played. With clockTimed (a device that plays in the clock's time
    // from the run's start, as the file device does) each is placed at the very sample where
    // such a device starts it instead: right after the one before, or at the time of its write
    // when the device had run dry; the strip is then the one the render's file gives.
    void TapLevels(bool clockTimed) {
        tapLevels_ = true;
        clockTimedLevels_ = clockTimed;
    }
    // Keeps only what the done lines and the underrun count need, for a run without a
    // timeline: a sound's record goes once its done line is out and it holds no channel and no
    // buffer, and refused requests and underruns are counted, not kept. Memory then stays
    // flat however long the run.
    void ForgetFinished() { forget_ = true; }

    // The requests, as the service takes them at the next tick, in the order posted. Play
    // gives the channel, or nullopt when the request is refused; said is what its done line
    // calls the sound.
    std::optional<int> Play(const std::string& alias, const std::string& label,
                            const std::string& file, const std::string& said, int pair,
                            int priority, int loop, uint64_t dataBytes, uint32_t now);
    void Stop(const std::string& alias, uint32_t now);
    void StopAll(uint32_t now);
    void SetActive(bool active);
    // After each SOUND_TICK.
    void Ticked(uint32_t now);
    // A SOUND_DONE for alias arrived; note goes at the end of its line.
    void Done(const std::string& alias, uint32_t now, const std::string& note);
    // The run is over: sounds still on a channel are playing; done lines still waiting go out.
    void Finish(uint32_t end);

    // DeviceListener: the device's reports, times in run milliseconds.
    void Written(const PLATFORMWAVEBUFFER& buffer) override;
    void Played(const PLATFORMWAVEBUFFER& buffer) override;
    void Returned() override { ++returned_; }

    // Every sound taken, in the order requested (without ForgetFinished).
    std::vector<HeardSound> sounds() const;
    const std::vector<RefusedRequest>& refused() const { return refused_; }
    const std::vector<Underrun>& underruns() const { return underruns_; }
    unsigned long underrunCount() const { return underrunCount_; }
    // The peak (0 silence, 128 full scale) of the buffer played last.
    uint8_t recentPeak() const { return recentPeak_; }
    // Samples played where the mix clipped: two or more sounds whose sum the service took to
    // 0 or 255 (a sound alone at full scale is not clipped).
    uint64_t clippedCount() const { return clippedCount_; }
    // Where they played (without ForgetFinished).
    const ClipMarks& clipMarks() const { return clipMarks_; }
    const LevelStrip& levels() const { return levels_; }
    LevelStrip& levels() { return levels_; }
    // False when a report did not fit the mirror (a buffer written that was never filled).
    bool consistent() const { return consistent_; }

  private:
    struct Block {
        size_t sound = 0;
        uint32_t samples = 0;  // of the sound's, from the block's start
        bool endsFirstPass = false;
    };
    struct Buffer {
        std::vector<Block> blocks;
        std::vector<uint8_t> samples;   // with TapLevels, as written
        uint8_t peak = 0;               // the largest distance from silence, as written
        std::vector<uint32_t> clipped;  // where the mix of two or more sounds hit 0 or 255
    };
    struct Source {
        uint64_t blocksTaken = 0;
        uint64_t blocksTotal = 0;  // 0: for ever
        uint64_t blocksPerPass = 1;
        uint32_t lastBlockSamples = 0;  // of each pass's last block
        uint64_t blocksQueued = 0;      // in buffers filled and not yet played
        std::optional<uint32_t> doneAt;
        std::string doneNote;
        bool doneSaid = false;
    };

    void Leave(int channel, Outcome how, uint32_t now);
    std::optional<int> FindAlias(const std::string& alias) const;
    std::optional<int> Choose(int pair, int priority) const;
    int Occupied() const;
    // The sound's next block, appended to buffer.
    void TakeBlock(size_t sound, Buffer& buffer);
    void AddHeard(HeardSound& sound, Span span);
    // Notes buffer's peak and where in samples, as written, the mix clipped.
    static void Measure(std::span<const uint8_t> samples, Buffer& buffer);
    void SayDone(size_t sound);
    // With ForgetFinished, drops the sound's record when nothing can need it any more.
    void MaybeForget(size_t sound);

    const int buffers_;
    const uint32_t bufferSize_;
    const uint32_t mergeMs_;  // spans closer than this are one
    bool open_ = true;        // the device: released by SetActive(false)
    bool tapLevels_ = false;
    bool clockTimedLevels_ = false;
    uint64_t levelsEnd_ = 0;  // with clockTimedLevels_: the sample after the last one played
    bool forget_ = false;
    ChannelSlots channels_{};
    // By request, the n-th taken under n; the same keys in both.
    IndexedRecords<HeardSound> sounds_;
    IndexedRecords<Source> sources_;
    std::vector<RefusedRequest> refused_;
    std::vector<Underrun> underruns_;
    unsigned long underrunCount_ = 0;
    std::deque<Buffer> filled_;           // filled, not yet written, oldest first
    std::map<uint32_t, Buffer> written_;  // by sequence, not yet played
    uint64_t fills_ = 0;
    uint64_t writes_ = 0;
    uint64_t returned_ = 0;
    std::optional<uint32_t> lastPlayedTo_;
    bool consistent_ = true;
    LevelStrip levels_;
    uint8_t recentPeak_ = 0;
    uint64_t clippedCount_ = 0;
    ClipMarks clipMarks_;
    LineSink sink_;
};

}  // namespace orvane

#endif
