// ServiceModel: the host's one model of what the service does with the requests it sends, kept
// by the rule functions the service itself calls (sound/rules.h). Every sound has one record and
// one place on the four channels, mirrored block by block:
//
// At SOUND_PLAY the sound of the same alias leaves, a channel of the pair is chosen by priority,
// and the new sound is mixed into every buffer filled and not yet written when the pre-fill
// runs. At each SOUND_TICK, after the write that is due, a fill cycle runs when its rule says,
// taking the next block of every sound on a channel; a sound that has handed out its whole play
// is reaped, and its channel is free from then on. Buffers are written in the order they were
// filled, so the n-th buffer the device takes is the n-th filled; a buffer is free again once
// its MM_WOM_DONE reaches the service. The run's sequence, its --verbose lines, its progress
// line and its timeline all read these channels.
//
// A sound's passes take ceil(data bytes / buffer size) blocks each, the last one padded with
// silence, so the block count says exactly when the service reaps it and which part of a
// buffer holds its samples (PlayBlocks; a sound without data takes a block a repeat, and its
// first block, of no samples, says when its first pass was played: where that buffer starts). The
// device's reports (PlatformSetWaveTap) then give when each buffer played. An underrun is a gap in
// playing (the device ran out of buffers) that cut a sound short: a sound heard before the gap was
// heard after it. The wait before a sound first sounds is none.
#ifndef ORVANE_APPS_SERVICE_MODEL_H
#define ORVANE_APPS_SERVICE_MODEL_H

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "play/indexed_records.h"
#include "play/level_strip.h"
#include "play/sound_host.h"
#include "sound/rules.h"
#include "timeline/timeline_record.h"

namespace orvane {

// How a sound's time on a channel ended, and a span of run milliseconds: the words the
// timeline draws in, which the model speaks too.
using Outcome = timeline::Ending;
using Span = timeline::Span;

// A play request as the model takes it.
struct PlayedSound {
    std::string alias;
    std::string label;  // the alias given, else the file name
    std::string file;   // the file name
    std::string said;   // what its done line calls it
    int pair = 0;
    int priority = 0;
    int loop = 0;
    uint64_t dataBytes = 0;
};

// One sound that the service took, in run milliseconds.
struct HeardSound {
    PlayedSound request;
    int channel = 0;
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

// How the host knows that the service did not play a sound whole. The service reports no
// failure: it drops a request it cannot serve without a word, and only a SOUND_DONE, or its
// absence, tells.
enum class Loss {
    // The fill cycle reaped the sound and its SOUND_DONE did not come with the slice after it,
    // or the open device stayed idle while the sound was on a channel: the service dropped the
    // request, or lost the SOUND_DONE it posted.
    kDropped,
    // Its SOUND_DONE came before its first pass had been handed out: the service had no data
    // for it (it could not open or read it) and played silence in its place.
    kSilent
};

struct LostSound {
    PlayedSound request;
    Loss how = Loss::kDropped;
};

using Underrun = timeline::Underrun;

// Where a sound stands on the channels.
struct ChannelStay {
    bool taken = false;  // it got a channel
    int channel = 0;
    Outcome how = Outcome::kPlaying;
    uint32_t endMs = 0;  // when it left; the request's time until then
};

// Milliseconds samples play at the device's rate, to the nearest.
uint32_t SamplesMs(uint64_t samples);
// How long a sound of dataBytes plays with its loop count (-1: 0, for ever) at one fill cycle
// a block, a buffer's duration apiece: every block of its play (PlayBlocks).
uint64_t PlayMs(uint64_t dataBytes, int bufferSize, int loop);

class ServiceModel : public DeviceListener {
  public:
    using LineSink = std::function<void(const std::string& line)>;

    // buffers, bufferSize: SOUND_START's.
    ServiceModel(int buffers, int bufferSize);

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
    // Keeps only what the done lines, the underrun count and the channels need, for a run
    // without a timeline: a sound's record goes once its done line is out (or it left its
    // channel before its first pass was read, so none will come), it holds no channel and no
    // buffer, and the last Play did not replace it; refused requests and underruns are
    // counted, not kept, and a sound's heard spans are kept as one. Memory then stays flat
    // however long the run.
    void ForgetFinished() { forget_ = true; }

    // ---- Requests, as the service takes them at the next tick, in the order posted ----------

    // The channel the service places the sound on, or nullopt when it refuses the request (no
    // channel of the pair free or of equal or lower importance). The sounds it replaced are
    // replaced().
    std::optional<int> Play(const PlayedSound& sound, uint32_t now);
    void Stop(const std::string& alias, uint32_t now);
    void StopAll(uint32_t now);
    void SetActive(bool active);
    // After each SOUND_TICK.
    void Ticked(uint32_t now);
    // The slice after a tick has run: every SOUND_DONE the service posted up to that tick has
    // come. A sound that tick reaped without one is lost.
    void DonesDelivered();
    // The open device has stayed idle for a buffer's duration and a write interval while
    // sounds are on the model's channels: the service holds none of them, or it would be
    // filling buffers for them. They are lost.
    void NotHeld();
    // A SOUND_DONE for alias arrived: it tells of the latest sound of that alias the service
    // took. False when the model holds no such sound (the host and the service disagree); its
    // done line then says so.
    bool Done(const std::string& alias, uint32_t now);
    // The run is over: sounds still on a channel are playing; done lines still waiting go out.
    void Finish(uint32_t end);
    // The first sound found lost, if any: the run is not what was asked for, and need not go
    // on (the service may be playing a silence in its place for ever). A sound still on a
    // channel at the run's end, stopped or replaced owes no SOUND_DONE.
    const std::optional<LostSound>& lost() const { return lost_; }

    // DeviceListener: the device's reports, times in run milliseconds.
    void Written(const PLATFORMWAVEBUFFER& buffer) override;
    void Played(const PLATFORMWAVEBUFFER& buffer) override;
    void Returned() override { ++returned_; }

    // ---- The channels ------------------------------------------------------------------------

    // How many Plays got a channel; the last one's sound is LastPlayed().
    size_t PlayedCount() const { return playedCount_; }
    size_t LastPlayed() const { return lastPlayed_; }
    // The sounds the last Play replaced (by alias or by priority), as numbers for sound().
    const std::vector<size_t>& replaced() const { return replaced_; }
    // The request of a sound while its record is kept: every one on a channel and those the
    // last Play replaced.
    const PlayedSound& sound(size_t index) const { return sounds_.at(index).request; }
    // Whether the sound is on a channel.
    bool Holds(size_t index) const;
    // The sounds on a channel, in the order requested.
    std::vector<size_t> OnChannels() const;
    int Occupied() const;
    bool Empty() const { return Occupied() == 0; }
    // Every kept sound's stay, in the order requested.
    std::vector<ChannelStay> stays() const;

    // ---- As heard ------------------------------------------------------------------------------

    // Every sound the service took, in the order requested (without ForgetFinished).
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
    // The sound's next blocks as the service hands them out, and its done line.
    struct Blocks {
        uint64_t taken = 0;
        uint64_t total = 0;  // its whole play (PlayBlocks); 0: for ever
        uint64_t perPass = 1;
        uint32_t lastBlockSamples = 0;  // of each pass's last block
        uint64_t queued = 0;            // in buffers filled and not yet played
        std::optional<uint32_t> doneAt;
        bool doneSaid = false;
    };
    struct Sound {
        PlayedSound request;
        uint32_t requestedAt = 0;
        ChannelStay stay;
        Blocks blocks;
        std::vector<Span> heard;  // when its samples played, in order
        std::optional<uint32_t> firstPassHeard;
    };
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

    // The request on the channels: the sound of the same alias leaves, then a channel of the
    // pair is chosen; the sound is placed there unless none qualifies. The sounds it replaced
    // go to replaced_.
    std::optional<int> Place(size_t sound, uint32_t now);
    void Leave(int channel, Outcome how, uint32_t now);
    std::optional<int> FindAlias(const std::string& alias) const;
    std::optional<int> Choose(int pair, int priority) const;
    bool OnAChannel(size_t sound) const;
    // The sound's next block, appended to buffer.
    void TakeBlock(size_t sound, Buffer& buffer);
    void AddHeard(Sound& sound, Span span);
    // Notes buffer's peak and where in samples, as written, the mix clipped.
    static void Measure(std::span<const uint8_t> samples, Buffer& buffer);
    void SayDone(size_t sound);
    // Notes the sound as lost, unless one already is.
    void Lose(size_t sound, Loss how);
    // With ForgetFinished, drops the sound's record when nothing can need it any more.
    void MaybeForget(size_t sound);
    HeardSound Heard(const Sound& sound) const;

    const int buffers_;
    const uint32_t bufferSize_;
    const uint32_t mergeMs_;  // spans closer than this are one
    bool open_ = true;        // the device: released by SetActive(false)
    bool tapLevels_ = false;
    bool clockTimedLevels_ = false;
    uint64_t levelsEnd_ = 0;  // with clockTimedLevels_: the sample after the last one played
    bool forget_ = false;
    // By request, the n-th placed under n.
    IndexedRecords<Sound> sounds_;
    // Each channel the number of the sound on it, or empty while it is free.
    std::array<std::optional<size_t>, ovaudio::kChannelCount> channels_{};
    size_t playedCount_ = 0;
    size_t lastPlayed_ = 0;
    std::vector<size_t> replaced_;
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
    std::vector<size_t> reapedLastTick_;  // their SOUND_DONEs come with the next slice
    std::optional<LostSound> lost_;
    LineSink sink_;
};

}  // namespace orvane

#endif
