// ChannelModel: the channel rules, applied to the host's own table.
#include "channel_model.h"

#include <utility>

namespace orvane {

// Tracks which sound occupies each channel and how its stay there ended. A channel slot holds the
// index of a record in bars_, so alias and priority look-ups go from slot to record. Play fills a
// slot, and each way of vacating one goes through Leave, which stamps the record with its end
// before clearing the slot and does nothing on a free channel. Done must come before Advance or
// NextPassEnd can act on a repeating sound, since it sets the estimated end they read.
void ChannelModel::Leave(int channel, SoundEnd how, uint32_t now) {
    auto& slot = channels_[static_cast<size_t>(channel)];
    if (!slot) {
        return;
    }
    SoundBar& bar = bars_.at(*slot);
    bar.how = how;
    bar.endMs = now;
    if (forget_) {
        left_.push_back(*slot);
    }
    slot.reset();
}

std::optional<int> ChannelModel::FindAlias(const std::string& alias) const {
    return FindAliasIn(channels_, bars_, alias);
}

std::optional<int> ChannelModel::ChooseChannel(int pair, int priority) const {
    return ChooseIn(channels_, bars_, pair, priority);
}

std::optional<int> ChannelModel::Play(const std::string& alias, const std::string& label, int pair,
                                      int priority, int loop, uint32_t passMs, uint32_t now) {
    replaced_.clear();
    // Dropping waits until the next Play rather than happening in Leave, so a bar just replaced
    // can still be read through replaced().
    for (const size_t index : left_) {
        bars_.Drop(index);
    }
    left_.clear();
    if (!alias.empty()) {
        if (const auto same = FindAlias(alias)) {
            replaced_.push_back(*channels_[static_cast<size_t>(*same)]);
            // The alias leaves before a channel is chosen, so its slot counts as free, and it
            // stays gone even if the new request is then dropped.
            Leave(*same, SoundEnd::kReplaced, now);
        }
    }
    const auto channel = ChooseChannel(pair, priority);
    if (!channel) {
        return std::nullopt;
    }
    // The index must be saved before Leave empties the slot. With an alias match on another
    // channel, replaced_ can hold two entries.
    if (const auto& taken = channels_[static_cast<size_t>(*channel)]) {
        replaced_.push_back(*taken);
    }
    Leave(*channel, SoundEnd::kReplaced, now);
    SoundBar bar;
    bar.alias = alias;
    bar.label = label;
    bar.channel = *channel;
    bar.priority = priority;
    bar.loop = loop;
    bar.passMs = passMs;
    bar.startMs = now;
    channels_[static_cast<size_t>(*channel)] = bars_.Add(std::move(bar));
    return channel;
}

void ChannelModel::Stop(const std::string& alias, uint32_t now) {
    if (const auto channel = FindAlias(alias)) {
        Leave(*channel, SoundEnd::kStopped, now);
    }
}

void ChannelModel::StopAll(uint32_t now) {
    for (int c = 0; c < kChannels; ++c) {
        Leave(c, SoundEnd::kStopped, now);
    }
}

bool ChannelModel::Done(const std::string& alias, uint32_t now) {
    const auto channel = FindAlias(alias);
    if (!channel) {
        return false;
    }
    SoundBar& bar = bars_.at(*channels_[static_cast<size_t>(*channel)]);
    if (!bar.doneMs) {
        bar.doneMs = now;
    }
    if (bar.loop > 0) {
        // With loop 3, passMs 500 and now 1000, the last pass ends at 2500.
        bar.lastPassEndMs = now + static_cast<uint32_t>(bar.loop) * bar.passMs;
    } else if (bar.loop != -1) {
        // Only loop -1 skips both branches and holds its channel until it is replaced, stopped or
        // ended by EndAll.
        Leave(*channel, SoundEnd::kEnded, now);
    }
    return true;
}

void ChannelModel::Advance(uint32_t now) {
    for (int c = 0; c < kChannels; ++c) {
        const auto& slot = channels_[static_cast<size_t>(c)];
        if (!slot) {
            continue;
        }
        const std::optional<uint32_t> end = bars_.at(*slot).lastPassEndMs;
        if (end && *end <= now) {
            // Records the estimated end, not the time of the call: an end of 2500 noticed at 2600
            // is stored as 2500.
            Leave(c, SoundEnd::kEnded, *end);
        }
    }
}

void ChannelModel::EndAll(uint32_t now) {
    for (int c = 0; c < kChannels; ++c) {
        Leave(c, SoundEnd::kEnded, now);
    }
}

std::optional<uint32_t> ChannelModel::NextPassEnd() const {
    std::optional<uint32_t> next;
    for (const auto& slot : channels_) {
        if (!slot) {
            continue;
        }
        const std::optional<uint32_t> end = bars_.at(*slot).lastPassEndMs;
        // Endless sounds and those still awaiting Done have no estimate, so they don't count.
        if (end && (!next || *end < *next)) {
            next = end;
        }
    }
    return next;
}

std::vector<SoundBar> ChannelModel::bars() const {
    std::vector<SoundBar> bars;
    bars.reserve(bars_.size());
    bars_.ForEach([&](size_t, const SoundBar& bar) { bars.push_back(bar); });
    return bars;
}

bool ChannelModel::Holds(size_t index) const {
    return OnAChannel(channels_, index);
}

bool ChannelModel::Empty() const {
    return Occupied() == 0;
}

int ChannelModel::Occupied() const {
    int count = 0;
    for (const auto& slot : channels_) {
        count += slot ? 1 : 0;
    }
    return count;
}

}  // namespace orvane
