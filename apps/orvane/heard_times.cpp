// HeardTimes: the service's channel rules and buffer cycle, mirrored block by block.
#include "heard_times.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "orvane/sound.h"
#include "sound/rules.h"

namespace orvane {
namespace {

// Works out when each sound was really heard by replaying the service's channel choices and buffer
// fills beside the device's reports. Play puts a sound on a channel, Ticked takes one block per
// occupied channel into a new buffer, Written pairs that buffer with a device sequence number, and
// Played turns its blocks into heard spans. Buffers therefore move from filled_ to written_ and
// out again, in that order. sounds_ and sources_ share one index per sound and must be added to
// and dropped from together. A done line waits for both Done and the end of the first pass being
// heard.
constexpr uint32_t kMsPerSecond = 1000;

// Rounds to the nearest millisecond by adding half a second's samples before dividing. At 11025
// samples a second, 512 samples give (512000 + 5512) / 11025, which is 46.
uint32_t SamplesMs(uint64_t samples) {
    return static_cast<uint32_t>((samples * kMsPerSecond + SOUND_SAMPLES_PER_SECOND / 2) /
                                 SOUND_SAMPLES_PER_SECOND);
}

std::string Seconds(uint32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ms) / kMsPerSecond);
    return text;
}

}  // namespace

// mergeMs_ is the gap between two heard spans that still counts as unbroken: a quarter of a
// buffer, but at least 2 ms so that rounding to whole milliseconds does not split a sound. A 46 ms
// buffer gives 11.
HeardTimes::HeardTimes(int buffers, int bufferSize)
    : buffers_(buffers),
      bufferSize_(static_cast<uint32_t>(bufferSize)),
      mergeMs_(std::max<uint32_t>(2, SamplesMs(static_cast<uint64_t>(bufferSize)) / 4)) {}

std::optional<int> HeardTimes::FindAlias(const std::string& alias) const {
    return FindAliasIn(channels_, sounds_, alias);
}

std::optional<int> HeardTimes::Choose(int pair, int priority) const {
    return ChooseIn(channels_, sounds_, pair, priority);
}

int HeardTimes::Occupied() const {
    return static_cast<int>(std::count_if(channels_.begin(), channels_.end(),
                                          [](const auto& slot) { return slot.has_value(); }));
}

// Takes whatever sound holds the channel off it; an empty channel is left alone. Blocks already in
// buffers stay there, so the sound can still be heard after it leaves.
void HeardTimes::Leave(int channel, Outcome how, uint32_t now) {
    auto& slot = channels_[static_cast<size_t>(channel)];
    if (slot) {
        const size_t sound = *slot;
        HeardSound& heard = sounds_.at(sound);
        heard.how = how;
        heard.heldTo = now;
        // Cleared before MaybeForget, which keeps any sound that is still on a channel.
        slot.reset();
        MaybeForget(sound);
    }
}

std::optional<int> HeardTimes::Play(const std::string& alias, const std::string& label,
                                    const std::string& file, const std::string& said, int pair,
                                    int priority, int loop, uint64_t dataBytes, uint32_t now) {
    // The old sound of the same alias leaves before a channel is chosen, so its channel counts as
    // free. It stays gone even if the new sound is then refused.
    if (!alias.empty()) {
        if (const auto same = FindAlias(alias)) {
            Leave(*same, Outcome::kReplaced, now);
        }
    }
    const auto channel = Choose(pair, priority);
    if (!channel) {
        if (!forget_) {
            refused_.push_back({now, pair, alias, label, file,
                                "pair " + std::to_string(pair) +
                                    " has no channel free or at priority " +
                                    std::to_string(priority) + " or less important"});
        }
        return std::nullopt;
    }
    // The chosen channel may still hold a sound that the new one displaces.
    Leave(*channel, Outcome::kReplaced, now);
    HeardSound sound;
    sound.alias = alias;
    sound.label = label;
    sound.file = file;
    sound.said = said;
    sound.channel = *channel;
    sound.priority = priority;
    sound.loop = loop;
    sound.heldFrom = now;
    sound.heldTo = now;
    Source source;
    // TakeBlock divides by blocksPerPass, so it must be at least 1.
    source.blocksPerPass = ovaudio::PassBlocks(dataBytes, bufferSize_);
    // The last block of a pass holds what the full blocks before it leave over: 1000 bytes in 2
    // blocks of 512 leave 488.
    source.lastBlockSamples =
        static_cast<uint32_t>(dataBytes - (source.blocksPerPass - 1) * bufferSize_);
    if (dataBytes == 0) {
        source.lastBlockSamples = 0;
    }
    source.blocksTotal = ovaudio::PlayBlocks(source.blocksPerPass, loop);
    // Both Adds happen here and nowhere else, so the index from the first also finds the source.
    const size_t index = sounds_.Add(std::move(sound));
    sources_.Add(source);
    channels_[static_cast<size_t>(*channel)] = index;
    // The service's pre-fill: mixed into every buffer filled and not yet written.
    if (ovaudio::PreFillRuns(open_, static_cast<unsigned>(Occupied()))) {
        for (Buffer& buffer : filled_) {
            TakeBlock(index, buffer);
        }
    }
    return channel;
}

void HeardTimes::Stop(const std::string& alias, uint32_t now) {
    // An alias that is on no channel is ignored.
    if (const auto channel = FindAlias(alias)) {
        Leave(*channel, Outcome::kStopped, now);
    }
}

void HeardTimes::StopAll(uint32_t now) {
    for (int c = 0; c < 4; ++c) {
        Leave(c, Outcome::kStopped, now);
    }
}

void HeardTimes::SetActive(bool active) {
    // Only gates the pre-fill and the ticks. Sounds keep their channels while it is false.
    open_ = active;
}

void HeardTimes::TakeBlock(size_t sound, Buffer& buffer) {
    Source& source = sources_.at(sound);
    // Numbers blocks from 0 over the whole play, not per pass, and counts a block even when it
    // adds no samples.
    const uint64_t block = source.blocksTaken++;
    if (ovaudio::ReapedAfter(block, source.blocksTotal)) {
        return;  // its whole play handed out already: silence
    }
    // With 3 blocks a pass, block 5 is number 2 of its pass and so the last one, but it does not
    // end the first pass, because 5 + 1 is not 3.
    const uint64_t inPass = block % source.blocksPerPass;
    const bool last = inPass + 1 == source.blocksPerPass;
    const uint32_t samples = last ? source.lastBlockSamples : bufferSize_;
    // An empty sound queues nothing, so no device report will ever name it.
    if (samples > 0) {
        buffer.blocks.push_back({sound, samples, last && block + 1 == source.blocksPerPass});
        ++source.blocksQueued;
    }
}

void HeardTimes::Ticked(uint32_t now) {
    // Buffers filled but not yet returned. The min keeps the unsigned difference at 0 if returns
    // ever outnumber fills.
    const uint64_t inUse = fills_ - std::min(fills_, returned_);
    if (!ovaudio::FillCycleRuns(open_, static_cast<unsigned>(Occupied()),
                                inUse < static_cast<uint64_t>(buffers_))) {
        return;
    }
    Buffer buffer;
    for (const auto& slot : channels_) {
        if (slot) {
            TakeBlock(*slot, buffer);
        }
    }
    filled_.push_back(std::move(buffer));
    ++fills_;
    // Runs after every channel has given its block, so a sound that has just handed out its last
    // one is still in this buffer when it leaves. Leave empties the slot being looked at, so
    // source and slot are not used after it.
    for (int c = 0; c < 4; ++c) {
        const auto& slot = channels_[static_cast<size_t>(c)];
        if (!slot) {
            continue;
        }
        const Source& source = sources_.at(*slot);
        if (ovaudio::ReapedAfter(source.blocksTaken, source.blocksTotal)) {
            Leave(c, Outcome::kEnded, now);
        }
    }
}

void HeardTimes::Written(const PLATFORMWAVEBUFFER& buffer) {
    ++writes_;
    // Writes must arrive in fill order with sequences counting from 1. A mismatch clears
    // consistent_ and leaves the filled buffers as they are.
    if (filled_.empty() || buffer.sequence != writes_) {
        consistent_ = false;
        return;
    }
    Buffer taken = std::move(filled_.front());
    filled_.pop_front();
    if (buffer.samples != nullptr) {
        const std::span<const uint8_t> samples(buffer.samples, buffer.length);
        Measure(samples, taken);
        // The samples are copied only when levels are tapped; the peak and the clipped offsets are
        // measured either way.
        if (tapLevels_) {
            taken.samples.assign(samples.begin(), samples.end());
        }
    }
    written_[buffer.sequence] = std::move(taken);
}

// Finds the buffer's loudest distance from silence and the samples where mixing may have hit a
// limit.
void HeardTimes::Measure(std::span<const uint8_t> samples, Buffer& buffer) {
    constexpr int kSilence = 127;
    constexpr uint8_t kLowest = 0;
    constexpr uint8_t kHighest = 255;
    int peak = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint8_t sample = samples[i];
        peak = std::max(peak, std::abs(static_cast<int>(sample) - kSilence));
        if (sample != kLowest && sample != kHighest) {
            continue;
        }
        // A block holds its sound's samples from the buffer's start.
        const auto mixed = std::count_if(buffer.blocks.begin(), buffer.blocks.end(),
                                         [i](const Block& block) { return block.samples > i; });
        // A lone sound may hold 0 or 255 in its own samples, so an extreme counts as clipped only
        // where at least two sounds overlap.
        if (mixed >= 2) {
            buffer.clipped.push_back(static_cast<uint32_t>(i));
        }
    }
    // The largest distance is 255 - 127 = 128, which still fits a byte.
    buffer.peak = static_cast<uint8_t>(std::min(peak, kSilence + 1));
}

void HeardTimes::AddHeard(HeardSound& sound, Span span) {
    // With mergeMs_ at 11, a span from 108 joins one that ended at 100, and a span from 112 starts
    // a new entry. The max keeps a joined span's end from moving back.
    if (!sound.heard.empty() && span.from <= sound.heard.back().to + mergeMs_) {
        sound.heard.back().to = std::max(sound.heard.back().to, span.to);
        return;
    }
    sound.heard.push_back(span);
}

void HeardTimes::Played(const PLATFORMWAVEBUFFER& buffer) {
    const auto found = written_.find(buffer.sequence);
    // A sequence that Written never stored, or that was already played, is ignored.
    if (found == written_.end()) {
        return;
    }
    const Buffer played = std::move(found->second);
    written_.erase(found);
    if (buffer.gapBefore != 0 && lastPlayedTo_ && buffer.playedBytes > 0) {
        const Span gap{*lastPlayedTo_, buffer.playedFrom};
        // Only a sound heard before the gap was cut short by it; one whose first samples are
        // in this buffer was waiting to start, which is no underrun.
        for (const Block& block : played.blocks) {
            const HeardSound& heard = sounds_.at(block.sound);
            // Spans of this buffer are added further down, so a filled list here means the sound
            // was heard in an earlier buffer.
            if (!heard.heard.empty()) {
                ++underrunCount_;
                if (!forget_) {
                    underruns_.push_back({gap, heard.label});
                }
                // One gap counts as one underrun, labelled with the first sound it cut, however
                // many were playing.
                break;
            }
        }
    }
    if (buffer.playedBytes > 0) {
        lastPlayedTo_ = buffer.playedTo;
    }
    for (const Block& block : played.blocks) {
        // The device may have played only part of the buffer, so a block counts only up to
        // playedBytes.
        const uint32_t samples = std::min(block.samples, buffer.playedBytes);
        if (samples == 0) {
            continue;
        }
        // Counted back from the buffer's end, which the device gives to the nearest ms.
        const Span span{buffer.playedFrom,
                        buffer.playedTo - SamplesMs(buffer.playedBytes - samples)};
        HeardSound& heard = sounds_.at(block.sound);
        AddHeard(heard, span);
        // A last block that was cut short does not finish the first pass, so firstPassHeard stays
        // unset.
        if (block.endsFirstPass && samples == block.samples) {
            heard.firstPassHeard = span.to;
            SayDone(block.sound);
        }
    }
    // A separate loop, because SayDone above may call MaybeForget: the blocks still queued keep
    // the records alive until the spans are written. It also runs for a buffer of which nothing
    // was played, so that blocksQueued returns to 0.
    for (const Block& block : played.blocks) {
        --sources_.at(block.sound).blocksQueued;
        MaybeForget(block.sound);
    }
    if (buffer.playedBytes == 0) {
        return;
    }
    recentPeak_ = played.peak;
    uint64_t at = uint64_t{buffer.playedFrom} * SOUND_SAMPLES_PER_SECOND / kMsPerSecond;
    if (clockTimedLevels_) {
        // Levels are placed by the time of writing here, but never before the end of the previous
        // buffer's, so two buffers cannot overlap.
        at = std::max(levelsEnd_,
                      uint64_t{buffer.writtenAt} * SOUND_SAMPLES_PER_SECOND / kMsPerSecond);
        levelsEnd_ = at + buffer.playedBytes;
    }
    for (const uint32_t offset : played.clipped) {
        // Clipping in a part that was not played is not counted.
        if (offset < buffer.playedBytes) {
            ++clippedCount_;
            if (!forget_) {
                clipMarks_.Add(at + offset);
            }
        }
    }
    if (!played.samples.empty()) {
        levels_.Add(at, std::span<const uint8_t>(
                            played.samples.data(),
                            std::min<size_t>(played.samples.size(), buffer.playedBytes)));
    }
}

void HeardTimes::Done(const std::string& alias, uint32_t now, const std::string& note) {
    // The latest sound of that alias whose first pass the service has read and not yet told;
    // failing that (a SOUND_DONE delivered within the tick that read it), the latest not told.
    for (const bool read : {true, false}) {
        const auto found = sources_.FindNewest([&](size_t i, const Source& source) {
            return sounds_.at(i).alias == alias && !source.doneAt &&
                   (!read || source.blocksTaken >= source.blocksPerPass);
        });
        if (found) {
            Source& source = sources_.at(*found);
            source.doneAt = now;
            source.doneNote = note;
            SayDone(*found);  // may drop the record: nothing after it here
            return;
        }
    }
    // No sound matches the alias, so the line carries the message's own time and the alias instead
    // of a heard time.
    if (sink_) {
        sink_(Seconds(now) + " done " + alias + note);
    }
}

void HeardTimes::SayDone(size_t sound) {
    Source& source = sources_.at(sound);
    const HeardSound& heard = sounds_.at(sound);
    // Called from both Done and Played: whichever comes second finds both times set and writes the
    // line, and doneSaid keeps it to one.
    if (source.doneSaid || !source.doneAt || !heard.firstPassHeard) {
        return;
    }
    source.doneSaid = true;
    if (sink_) {
        // Gives the time the first pass was heard to its end, not the time of the done message.
        sink_(Seconds(*heard.firstPassHeard) + " done " + heard.said + source.doneNote);
    }
    MaybeForget(sound);
}

void HeardTimes::MaybeForget(size_t sound) {
    if (!forget_) {
        return;
    }
    // Find gives null for a sound already dropped, which makes a repeated call harmless.
    const Source* source = sources_.Find(sound);
    // Told, so no SOUND_DONE can be taken for it again; its blocks all played, so no report
    // from the device names it; off its channel, so no request or tick reaches it.
    if (source == nullptr || !source->doneSaid || source->blocksQueued != 0 ||
        OnAChannel(channels_, sound)) {
        return;
    }
    sources_.Drop(sound);
    sounds_.Drop(sound);
}

// Returns copies, so the result does not change with later calls.
std::vector<HeardSound> HeardTimes::sounds() const {
    std::vector<HeardSound> sounds;
    sounds.reserve(sounds_.size());
    sounds_.ForEach([&](size_t, const HeardSound& sound) { sounds.push_back(sound); });
    return sounds;
}

void HeardTimes::Finish(uint32_t end) {
    // Sounds still on a channel are held until the end; their outcome is left as it was.
    for (const auto& slot : channels_) {
        if (slot) {
            sounds_.at(*slot).heldTo = end;
        }
    }
    sources_.ForEach([&](size_t i, Source& source) {
        // Tells the sounds whose done message came but whose first pass was not fully heard, which
        // SayDone would hold back. It does not go through MaybeForget, so no record is dropped
        // during the iteration.
        if (source.doneAt && !source.doneSaid) {
            source.doneSaid = true;
            if (sink_) {
                sink_(Seconds(*source.doneAt) + " done " + sounds_.at(i).said + source.doneNote +
                      " (SOUND_DONE's time: its first pass was not heard to its end)");
            }
        }
    });
}

}  // namespace orvane
