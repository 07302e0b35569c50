// ServiceModel: the device's reports of the buffers it was written and played, applied to the
// buffers the model filled: when each sound was heard, the peaks, where the mix clipped, the
// level strip's samples and the underruns.
#include <algorithm>
#include <cstdlib>
#include <span>

#include "orvane/sound.h"
#include "play/service_model.h"

namespace orvane {
namespace {

constexpr uint32_t kMsPerSecond = 1000;

}  // namespace

void ServiceModel::Written(const PLATFORMWAVEBUFFER& buffer) {
    ++writes_;
    if (filled_.empty() || buffer.sequence != writes_) {
        consistent_ = false;
        return;
    }
    Buffer taken = std::move(filled_.front());
    filled_.pop_front();
    if (buffer.samples != nullptr) {
        const std::span<const uint8_t> samples(buffer.samples, buffer.length);
        Measure(samples, taken);
        if (tapLevels_) {
            taken.samples.assign(samples.begin(), samples.end());
        }
    }
    written_[buffer.sequence] = std::move(taken);
}

void ServiceModel::Measure(std::span<const uint8_t> samples, Buffer& buffer) {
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
        if (mixed >= 2) {
            buffer.clipped.push_back(static_cast<uint32_t>(i));
        }
    }
    buffer.peak = static_cast<uint8_t>(std::min(peak, kSilence + 1));
}

void ServiceModel::AddHeard(Sound& sound, Span span) {
    // Only the timeline draws the spans apart; without it one span from the first sample heard
    // to the last is all that is read, and a sound looping for ever holds no more as it plays.
    if (!sound.heard.empty() && (forget_ || span.from <= sound.heard.back().to + mergeMs_)) {
        sound.heard.back().to = std::max(sound.heard.back().to, span.to);
        return;
    }
    sound.heard.push_back(span);
}

void ServiceModel::Played(const PLATFORMWAVEBUFFER& buffer) {
    const auto found = written_.find(buffer.sequence);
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
            const Sound& heard = sounds_.at(block.sound);
            if (!heard.heard.empty()) {
                ++underrunCount_;
                if (!forget_) {
                    underruns_.push_back({gap, heard.request.label});
                }
                break;
            }
        }
    }
    if (buffer.playedBytes > 0) {
        lastPlayedTo_ = buffer.playedTo;
    }
    for (const Block& block : played.blocks) {
        const uint32_t samples = std::min(block.samples, buffer.playedBytes);
        // A block of no samples (a sound without data) has its first pass played where the
        // buffer starts, if it plays at all.
        if (samples == 0 && (block.samples != 0 || buffer.playedBytes == 0)) {
            continue;
        }
        // Counted back from the buffer's end, which the device gives to the nearest ms.
        const Span span{buffer.playedFrom,
                        buffer.playedTo - SamplesMs(buffer.playedBytes - samples)};
        Sound& heard = sounds_.at(block.sound);
        if (samples > 0) {
            AddHeard(heard, span);
        }
        if (block.endsFirstPass && samples == block.samples) {
            heard.firstPassHeard = samples > 0 ? span.to : span.from;
            SayDone(block.sound);
        }
    }
    for (const Block& block : played.blocks) {
        --sounds_.at(block.sound).blocks.queued;
        MaybeForget(block.sound);
    }
    if (buffer.playedBytes == 0) {
        return;
    }
    recentPeak_ = played.peak;
    uint64_t at = uint64_t{buffer.playedFrom} * SOUND_SAMPLES_PER_SECOND / kMsPerSecond;
    if (clockTimedLevels_) {
        at = std::max(levelsEnd_,
                      uint64_t{buffer.writtenAt} * SOUND_SAMPLES_PER_SECOND / kMsPerSecond);
        levelsEnd_ = at + buffer.playedBytes;
    }
    for (const uint32_t offset : played.clipped) {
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

}  // namespace orvane
