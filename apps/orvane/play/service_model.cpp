// ServiceModel: the service's channel rules and buffer cycle, mirrored block by block, and the
// channels as the host learns of them, over one record a sound.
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

uint32_t PassMs(uint64_t dataBytes, int bufferSize) {
    const auto size = static_cast<uint32_t>(bufferSize);
    const uint64_t blocks = ovaudio::PassBlocks(dataBytes, size);
    return static_cast<uint32_t>(std::min<uint64_t>(blocks * ovaudio::BufferMs(size), UINT32_MAX));
}

ServiceModel::ServiceModel(int buffers, int bufferSize)
    : buffers_(buffers),
      bufferSize_(static_cast<uint32_t>(bufferSize)),
      mergeMs_(std::max<uint32_t>(2, SamplesMs(static_cast<uint64_t>(bufferSize)) / 4)) {}

// ---- The two pictures ------------------------------------------------------------------------

std::optional<int> ServiceModel::FindAlias(const Channels& channels,
                                           const std::string& alias) const {
    for (size_t c = 0; c < channels.slots.size(); ++c) {
        const auto& slot = channels.slots[c];
        if (slot && sounds_.at(*slot).request.alias == alias) {
            return static_cast<int>(c);
        }
    }
    return std::nullopt;
}

std::optional<int> ServiceModel::Choose(const Channels& channels, int pair, int priority) const {
    ovaudio::ChannelView views[ovaudio::kChannelCount];
    for (size_t c = 0; c < channels.slots.size(); ++c) {
        const auto& slot = channels.slots[c];
        views[c] = {slot.has_value(), slot ? sounds_.at(*slot).request.priority : 0};
    }
    const int channel = ovaudio::ChooseChannel(views, static_cast<unsigned>(pair), priority);
    return channel < 0 ? std::nullopt : std::optional<int>(channel);
}

int ServiceModel::Occupied(const Channels& channels) {
    return static_cast<int>(std::count_if(channels.slots.begin(), channels.slots.end(),
                                          [](const auto& slot) { return slot.has_value(); }));
}

bool ServiceModel::OnAChannel(const Channels& channels, size_t sound) {
    return std::find(channels.slots.begin(), channels.slots.end(), sound) != channels.slots.end();
}

void ServiceModel::Leave(Channels& channels, int channel, Outcome how, uint32_t now) {
    auto& slot = channels.slots[static_cast<size_t>(channel)];
    if (slot) {
        const size_t sound = *slot;
        ChannelStay& stay = sounds_.at(sound).*channels.stay;
        stay.how = how;
        stay.endMs = now;
        slot.reset();
        MaybeForget(sound);
    }
}

std::optional<int> ServiceModel::Place(Channels& channels, size_t sound, uint32_t now,
                                       std::vector<size_t>* replaced) {
    const PlayedSound& request = sounds_.at(sound).request;
    if (!request.alias.empty()) {
        if (const auto same = FindAlias(channels, request.alias)) {
            if (replaced != nullptr) {
                replaced->push_back(*channels.slots[static_cast<size_t>(*same)]);
            }
            Leave(channels, *same, Outcome::kReplaced, now);
        }
    }
    const auto channel = Choose(channels, request.pair, request.priority);
    if (!channel) {
        return std::nullopt;
    }
    auto& slot = channels.slots[static_cast<size_t>(*channel)];
    if (slot && replaced != nullptr) {
        replaced->push_back(*slot);
    }
    Leave(channels, *channel, Outcome::kReplaced, now);
    ChannelStay& stay = sounds_.at(sound).*channels.stay;
    stay.taken = true;
    stay.channel = *channel;
    stay.endMs = now;
    slot = sound;
    return channel;
}

void ServiceModel::Stop(Channels& channels, const std::string& alias, uint32_t now) {
    if (const auto channel = FindAlias(channels, alias)) {
        Leave(channels, *channel, Outcome::kStopped, now);
    }
}

void ServiceModel::LeaveAll(Channels& channels, Outcome how, uint32_t now) {
    for (int c = 0; c < static_cast<int>(ovaudio::kChannelCount); ++c) {
        Leave(channels, c, how, now);
    }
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
    sound.passMs = PassMs(request.dataBytes, static_cast<int>(bufferSize_));
    const size_t index = sounds_.Add(std::move(sound));
    const auto channel = Place(host_, index, now, &replaced_);
    if (channel) {
        ++playedCount_;
        lastPlayed_ = index;
    }
    if (!Place(service_, index, now, nullptr)) {
        if (!forget_) {
            refused_.push_back({now, request.pair, request.alias, request.label, request.file,
                                "pair " + std::to_string(request.pair) +
                                    " has no channel free or at priority " +
                                    std::to_string(request.priority) + " or less important"});
        }
        if (!channel) {
            sounds_.Drop(index);
        }
        return channel;
    }
    Blocks& blocks = sounds_.at(index).blocks;
    blocks.perPass = ovaudio::PassBlocks(request.dataBytes, bufferSize_);
    blocks.lastBlockSamples =
        static_cast<uint32_t>(request.dataBytes - (blocks.perPass - 1) * bufferSize_);
    if (request.dataBytes == 0) {
        blocks.lastBlockSamples = 0;
    }
    blocks.total = ovaudio::PlayBlocks(blocks.perPass, request.loop);
    if (ovaudio::PreFillRuns(open_, static_cast<unsigned>(Occupied(service_)))) {
        for (Buffer& buffer : filled_) {
            TakeBlock(index, buffer);
        }
    }
    return channel;
}

void ServiceModel::Stop(const std::string& alias, uint32_t now) {
    Stop(host_, alias, now);
    Stop(service_, alias, now);
}

void ServiceModel::StopAll(uint32_t now) {
    LeaveAll(host_, Outcome::kStopped, now);
    LeaveAll(service_, Outcome::kStopped, now);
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
    if (samples > 0) {
        buffer.blocks.push_back({sound, samples, last && block + 1 == blocks.perPass});
        ++blocks.queued;
    }
}

void ServiceModel::Ticked(uint32_t now) {
    const uint64_t inUse = fills_ - std::min(fills_, returned_);
    if (!ovaudio::FillCycleRuns(open_, static_cast<unsigned>(Occupied(service_)),
                                inUse < static_cast<uint64_t>(buffers_))) {
        return;
    }
    Buffer buffer;
    for (const auto& slot : service_.slots) {
        if (slot) {
            TakeBlock(*slot, buffer);
        }
    }
    filled_.push_back(std::move(buffer));
    ++fills_;
    for (int c = 0; c < static_cast<int>(ovaudio::kChannelCount); ++c) {
        const auto& slot = service_.slots[static_cast<size_t>(c)];
        if (!slot) {
            continue;
        }
        const Blocks& blocks = sounds_.at(*slot).blocks;
        if (ovaudio::ReapedAfter(blocks.taken, blocks.total)) {
            Leave(service_, c, Outcome::kEnded, now);
        }
    }
}

// ---- The host's picture ------------------------------------------------------------------------

void ServiceModel::Advance(uint32_t now) {
    for (int c = 0; c < static_cast<int>(ovaudio::kChannelCount); ++c) {
        const auto& slot = host_.slots[static_cast<size_t>(c)];
        if (!slot) {
            continue;
        }
        const std::optional<uint32_t> end = sounds_.at(*slot).lastPassEndMs;
        if (end && *end <= now) {
            Leave(host_, c, Outcome::kEnded, *end);
        }
    }
}

void ServiceModel::EndAll(uint32_t now) {
    LeaveAll(host_, Outcome::kEnded, now);
}

std::optional<uint32_t> ServiceModel::NextPassEnd() const {
    std::optional<uint32_t> next;
    for (const auto& slot : host_.slots) {
        if (!slot) {
            continue;
        }
        const std::optional<uint32_t> end = sounds_.at(*slot).lastPassEndMs;
        if (end && (!next || *end < *next)) {
            next = end;
        }
    }
    return next;
}

bool ServiceModel::Holds(size_t index) const {
    return OnAChannel(host_, index);
}

std::vector<size_t> ServiceModel::OnChannels() const {
    std::vector<size_t> sounds;
    for (const auto& slot : host_.slots) {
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
        if (sound.host.taken) {
            stays.push_back(sound.host);
        }
    });
    return stays;
}

bool ServiceModel::Done(const std::string& alias, uint32_t now) {
    const auto channel = FindAlias(host_, alias);
    if (channel) {
        Sound& sound = sounds_.at(*host_.slots[static_cast<size_t>(*channel)]);
        const int loop = sound.request.loop;
        if (loop > 0) {
            sound.lastPassEndMs = now + static_cast<uint32_t>(loop) * sound.passMs;
        } else if (loop != -1) {
            Leave(host_, *channel, Outcome::kEnded, now);
        }
    }
    const std::string note = channel ? "" : " (not playing in the host's channel model)";
    // The latest sound of that alias the service took whose first pass it has read and not
    // yet told; failing that (a SOUND_DONE delivered within the tick that read it), the latest
    // not told.
    for (const bool read : {true, false}) {
        const auto found = sounds_.FindNewest([&](size_t, const Sound& sound) {
            return sound.service.taken && sound.request.alias == alias && !sound.blocks.doneAt &&
                   (!read || sound.blocks.taken >= sound.blocks.perPass);
        });
        if (found) {
            Blocks& blocks = sounds_.at(*found).blocks;
            blocks.doneAt = now;
            blocks.doneNote = note;
            SayDone(*found);  // may drop the record: nothing after it here
            return channel.has_value();
        }
    }
    if (sink_) {
        sink_(Seconds(now) + " done " + alias + note);
    }
    return channel.has_value();
}

void ServiceModel::SayDone(size_t index) {
    Sound& sound = sounds_.at(index);
    Blocks& blocks = sound.blocks;
    if (blocks.doneSaid || !blocks.doneAt || !sound.firstPassHeard) {
        return;
    }
    blocks.doneSaid = true;
    if (sink_) {
        sink_(Seconds(*sound.firstPassHeard) + " done " + sound.request.said + blocks.doneNote);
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
    // The service's side: told, so no SOUND_DONE can be taken for it again; its blocks all
    // played, so no report from the device names it; off its channel, so no request or tick
    // reaches it.
    if (sound->service.taken &&
        (!sound->blocks.doneSaid || sound->blocks.queued != 0 || OnAChannel(service_, index))) {
        return;
    }
    // The host's side: off its channel, and not among the sounds the last Play replaced, which
    // the host reads after it.
    if (OnAChannel(host_, index) ||
        std::find(replaced_.begin(), replaced_.end(), index) != replaced_.end()) {
        return;
    }
    sounds_.Drop(index);
}

HeardSound ServiceModel::Heard(const Sound& sound) const {
    HeardSound heard;
    heard.request = sound.request;
    heard.channel = sound.service.channel;
    heard.heldFrom = sound.requestedAt;
    heard.heldTo = sound.service.endMs;
    heard.how = sound.service.how;
    heard.heard = sound.heard;
    heard.firstPassHeard = sound.firstPassHeard;
    return heard;
}

std::vector<HeardSound> ServiceModel::sounds() const {
    std::vector<HeardSound> sounds;
    sounds.reserve(sounds_.size());
    sounds_.ForEach([&](size_t, const Sound& sound) {
        if (sound.service.taken) {
            sounds.push_back(Heard(sound));
        }
    });
    return sounds;
}

void ServiceModel::Finish(uint32_t end) {
    for (const auto& slot : service_.slots) {
        if (slot) {
            sounds_.at(*slot).service.endMs = end;
        }
    }
    sounds_.ForEach([&](size_t, Sound& sound) {
        Blocks& blocks = sound.blocks;
        if (blocks.doneAt && !blocks.doneSaid) {
            blocks.doneSaid = true;
            if (sink_) {
                sink_(Seconds(*blocks.doneAt) + " done " + sound.request.said + blocks.doneNote +
                      " (SOUND_DONE's time: its first pass was not heard to its end)");
            }
        }
    });
}

}  // namespace orvane
