// ServiceModel: the service's channel rules and buffer cycle, mirrored block by block over one
// record a sound.
#include "play/service_model.h"

#include <algorithm>
#include <cstdio>

#include "orvane/sound.h"

namespace orvane {
namespace {

constexpr uint32_t kMsPerSecond = 1000;

std::string Seconds(uint32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ms) / kMsPerSecond);
    return text;
}

}  // namespace

uint32_t SamplesMs(uint64_t samples) {
    return static_cast<uint32_t>((samples * kMsPerSecond + SOUND_SAMPLES_PER_SECOND / 2) /
                                 SOUND_SAMPLES_PER_SECOND);
}

uint64_t PlayMs(uint64_t dataBytes, int bufferSize, int loop) {
    const auto size = static_cast<uint32_t>(bufferSize);
    return ovaudio::PlayBlocks(dataBytes, size, loop) * ovaudio::BufferMs(size);
}

ServiceModel::ServiceModel(int buffers, int bufferSize)
    : buffers_(buffers),
      bufferSize_(static_cast<uint32_t>(bufferSize)),
      mergeMs_(std::max<uint32_t>(2, SamplesMs(static_cast<uint64_t>(bufferSize)) / 4)) {}

// ---- The channels ----------------------------------------------------------------------------

std::optional<int> ServiceModel::FindAlias(const std::string& alias) const {
    for (size_t c = 0; c < channels_.size(); ++c) {
        const auto& slot = channels_[c];
        if (slot && sounds_.at(*slot).request.alias == alias) {
            return static_cast<int>(c);
        }
    }
    return std::nullopt;
}

std::optional<int> ServiceModel::Choose(int pair, int priority) const {
    ovaudio::ChannelView views[ovaudio::kChannelCount];
    for (size_t c = 0; c < channels_.size(); ++c) {
        const auto& slot = channels_[c];
        views[c] = {slot.has_value(), slot ? sounds_.at(*slot).request.priority : 0};
    }
    const int channel = ovaudio::ChooseChannel(views, static_cast<unsigned>(pair), priority);
    return channel < 0 ? std::nullopt : std::optional<int>(channel);
}

int ServiceModel::Occupied() const {
    return static_cast<int>(std::count_if(channels_.begin(), channels_.end(),
                                          [](const auto& slot) { return slot.has_value(); }));
}

bool ServiceModel::OnAChannel(size_t sound) const {
    return std::find(channels_.begin(), channels_.end(), sound) != channels_.end();
}

void ServiceModel::Leave(int channel, Outcome how, uint32_t now) {
    auto& slot = channels_[static_cast<size_t>(channel)];
    if (slot) {
        const size_t sound = *slot;
        ChannelStay& stay = sounds_.at(sound).stay;
        stay.how = how;
        stay.endMs = now;
        slot.reset();
        MaybeForget(sound);
    }
}

std::optional<int> ServiceModel::Place(size_t sound, uint32_t now) {
    const PlayedSound& request = sounds_.at(sound).request;
    if (!request.alias.empty()) {
        if (const auto same = FindAlias(request.alias)) {
            replaced_.push_back(*channels_[static_cast<size_t>(*same)]);
            Leave(*same, Outcome::kReplaced, now);
        }
    }
    const auto channel = Choose(request.pair, request.priority);
    if (!channel) {
        return std::nullopt;
    }
    auto& slot = channels_[static_cast<size_t>(*channel)];
    if (slot) {
        replaced_.push_back(*slot);
    }
    Leave(*channel, Outcome::kReplaced, now);
    ChannelStay& stay = sounds_.at(sound).stay;
    stay.taken = true;
    stay.channel = *channel;
    stay.endMs = now;
    slot = sound;
    return channel;
}

// ---- Requests ----------------------------------------------------------------------------------

std::optional<int> ServiceModel::Play(const PlayedSound& request, uint32_t now) {
    const std::vector<size_t> replacedBefore = std::move(replaced_);
    replaced_.clear();
    for (const size_t sound : replacedBefore) {
        MaybeForget(sound);
    }
    Sound sound;
    sound.request = request;
    sound.requestedAt = now;
    const size_t index = sounds_.Add(std::move(sound));
    const auto channel = Place(index, now);
    if (!channel) {
        if (!forget_) {
            refused_.push_back({now, request.pair, request.alias, request.label, request.file,
                                "pair " + std::to_string(request.pair) +
                                    " has no channel free or at priority " +
                                    std::to_string(request.priority) + " or less important"});
        }
        sounds_.Drop(index);
        return channel;
    }
    ++playedCount_;
    lastPlayed_ = index;
    Blocks& blocks = sounds_.at(index).blocks;
    blocks.perPass = ovaudio::PassBlocks(request.dataBytes, bufferSize_);
    blocks.lastBlockSamples =
        static_cast<uint32_t>(request.dataBytes - (blocks.perPass - 1) * bufferSize_);
    if (request.dataBytes == 0) {
        blocks.lastBlockSamples = 0;
    }
    blocks.total = ovaudio::PlayBlocks(request.dataBytes, bufferSize_, request.loop);
    if (ovaudio::PreFillRuns(open_, static_cast<unsigned>(Occupied()))) {
        for (Buffer& buffer : filled_) {
            TakeBlock(index, buffer);
        }
    }
    return channel;
}

void ServiceModel::Stop(const std::string& alias, uint32_t now) {
    if (const auto channel = FindAlias(alias)) {
        Leave(*channel, Outcome::kStopped, now);
    }
}

void ServiceModel::StopAll(uint32_t now) {
    for (int c = 0; c < static_cast<int>(ovaudio::kChannelCount); ++c) {
        Leave(c, Outcome::kStopped, now);
    }
}

void ServiceModel::SetActive(bool active) {
    open_ = active;
}

// ---- The buffer cycle ------------------------------------------------------------------------

void ServiceModel::TakeBlock(size_t sound, Buffer& buffer) {
    Blocks& blocks = sounds_.at(sound).blocks;
    const uint64_t block = blocks.taken++;
    if (ovaudio::ReapedAfter(block, blocks.total)) {
        return;  // its whole play handed out already: silence
    }
    const uint64_t inPass = block % blocks.perPass;
    const bool last = inPass + 1 == blocks.perPass;
    const uint32_t samples = last ? blocks.lastBlockSamples : bufferSize_;
    const bool endsFirstPass = last && block + 1 == blocks.perPass;
    // A sound without data has no samples in any block, but its first block still tells when
    // its first pass was played: where that buffer starts.
    if (samples > 0 || endsFirstPass) {
        buffer.blocks.push_back({sound, samples, endsFirstPass});
        ++blocks.queued;
    }
}

void ServiceModel::Ticked(uint32_t now) {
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
    for (int c = 0; c < static_cast<int>(ovaudio::kChannelCount); ++c) {
        const auto& slot = channels_[static_cast<size_t>(c)];
        if (!slot) {
            continue;
        }
        const Blocks& blocks = sounds_.at(*slot).blocks;
        if (ovaudio::ReapedAfter(blocks.taken, blocks.total)) {
            reapedLastTick_.push_back(*slot);
            Leave(c, Outcome::kEnded, now);
        }
    }
}

// ---- What the channels hold ---------------------------------------------------------------

bool ServiceModel::Holds(size_t index) const {
    return OnAChannel(index);
}

std::vector<size_t> ServiceModel::OnChannels() const {
    std::vector<size_t> sounds;
    for (const auto& slot : channels_) {
        if (slot) {
            sounds.push_back(*slot);
        }
    }
    std::sort(sounds.begin(), sounds.end());
    return sounds;
}

std::vector<ChannelStay> ServiceModel::stays() const {
    std::vector<ChannelStay> stays;
    sounds_.ForEach([&](size_t, const Sound& sound) {
        if (sound.stay.taken) {
            stays.push_back(sound.stay);
        }
    });
    return stays;
}

void ServiceModel::Lose(size_t index, Loss how) {
    if (!lost_) {
        lost_ = LostSound{sounds_.at(index).request, how};
    }
}

void ServiceModel::DonesDelivered() {
    for (const size_t index : reapedLastTick_) {
        const Sound* sound = sounds_.Find(index);  // a record forgotten was told
        if (sound != nullptr && !sound->blocks.doneAt) {
            Lose(index, Loss::kDropped);
        }
    }
    reapedLastTick_.clear();
}

void ServiceModel::NotHeld() {
    for (const size_t index : OnChannels()) {
        Lose(index, Loss::kDropped);
    }
}

bool ServiceModel::Done(const std::string& alias, uint32_t now) {
    // The latest sound of that alias the service took whose first pass it has read and not
    // yet told; failing that, the latest not told, whose SOUND_DONE came early.
    for (const bool read : {true, false}) {
        const auto found = sounds_.FindNewest([&](size_t, const Sound& sound) {
            return sound.request.alias == alias && !sound.blocks.doneAt &&
                   (!read || sound.blocks.taken >= sound.blocks.perPass);
        });
        if (found) {
            Sound& sound = sounds_.at(*found);
            sound.blocks.doneAt = now;
            // A source reports the end of its data at the fill that hands out its pass's last
            // block, and the SOUND_DONE comes with the slice after it; one that came sooner
            // had no data to hand out (it could not be opened or read).
            if (!read) {
                Lose(*found, Loss::kSilent);
            }
            SayDone(*found);  // may drop the record: nothing after it here
            return true;
        }
    }
    if (sink_) {
        sink_(Seconds(now) + " done " + alias + " (no sound of that alias in the model)");
    }
    return false;
}

void ServiceModel::SayDone(size_t index) {
    Sound& sound = sounds_.at(index);
    Blocks& blocks = sound.blocks;
    if (blocks.doneSaid || !blocks.doneAt || !sound.firstPassHeard) {
        return;
    }
    blocks.doneSaid = true;
    if (sink_) {
        sink_(Seconds(*sound.firstPassHeard) + " done " + sound.request.said);
    }
    MaybeForget(index);
}

void ServiceModel::MaybeForget(size_t index) {
    if (!forget_) {
        return;
    }
    const Sound* sound = sounds_.Find(index);
    if (sound == nullptr) {
        return;
    }
    // Told, or never to be told: a sound that left its channel before the service read its
    // first pass gets no SOUND_DONE (a source taken off a channel posts nothing), and none
    // came for it. Its blocks all played, so no report from the device names it; off its
    // channel, so no request or tick reaches it; and not among the sounds the last Play
    // replaced, which the host reads after it.
    const Blocks& blocks = sound->blocks;
    const bool neverTold = !blocks.doneAt && blocks.taken < blocks.perPass;
    if (!(blocks.doneSaid || neverTold) || blocks.queued != 0 || OnAChannel(index) ||
        std::find(replaced_.begin(), replaced_.end(), index) != replaced_.end()) {
        return;
    }
    sounds_.Drop(index);
}

HeardSound ServiceModel::Heard(const Sound& sound) const {
    HeardSound heard;
    heard.request = sound.request;
    heard.channel = sound.stay.channel;
    heard.heldFrom = sound.requestedAt;
    heard.heldTo = sound.stay.endMs;
    heard.how = sound.stay.how;
    heard.heard = sound.heard;
    heard.firstPassHeard = sound.firstPassHeard;
    return heard;
}

std::vector<HeardSound> ServiceModel::sounds() const {
    std::vector<HeardSound> sounds;
    sounds.reserve(sounds_.size());
    sounds_.ForEach([&](size_t, const Sound& sound) { sounds.push_back(Heard(sound)); });
    return sounds;
}

void ServiceModel::Finish(uint32_t end) {
    for (const auto& slot : channels_) {
        if (slot) {
            sounds_.at(*slot).stay.endMs = end;
        }
    }
    sounds_.ForEach([&](size_t, Sound& sound) {
        Blocks& blocks = sound.blocks;
        if (blocks.doneAt && !blocks.doneSaid) {
            blocks.doneSaid = true;
            if (sink_) {
                sink_(Seconds(*blocks.doneAt) + " done " + sound.request.said +
                      " (SOUND_DONE's time: its first pass was not heard to its end)");
            }
        }
    });
}

}  // namespace orvane
