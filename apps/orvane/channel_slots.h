// The host's pictures of the service's four channels (the channel model, the heard times):
// each channel the number of a record (in anything with at(number)) that has an alias and
// a priority, or empty while the channel is free. The look-ups both pictures make, by the service's
// rules.
#ifndef ORVANE_APPS_CHANNEL_SLOTS_H
#define ORVANE_APPS_CHANNEL_SLOTS_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "sound/rules.h"

namespace orvane {

using ChannelSlots = std::array<std::optional<size_t>, ovaudio::kChannelCount>;

// Whether record is on one of the channels.
inline bool OnAChannel(const ChannelSlots& slots, size_t record) {
    return std::find(slots.begin(), slots.end(), record) != slots.end();
}

// The first channel whose record plays under alias.
template <typename Records>
std::optional<int> FindAliasIn(const ChannelSlots& slots, const Records& records,
                               const std::string& alias) {
    for (size_t c = 0; c < slots.size(); ++c) {
        if (slots[c] && records.at(*slots[c]).alias == alias) {
            return static_cast<int>(c);
        }
    }
    return std::nullopt;
}

// The channel of pair a sound of priority takes (ovaudio::ChooseChannel); nullopt when the
// request is dropped.
template <typename Records>
std::optional<int> ChooseIn(const ChannelSlots& slots, const Records& records, int pair,
                            int priority) {
    ovaudio::ChannelView views[ovaudio::kChannelCount];
    for (size_t c = 0; c < slots.size(); ++c) {
        views[c] = {slots[c].has_value(), slots[c] ? records.at(*slots[c]).priority : 0};
    }
    const int channel = ovaudio::ChooseChannel(views, static_cast<unsigned>(pair), priority);
    return channel < 0 ? std::nullopt : std::optional<int>(channel);
}

}  // namespace orvane

#endif
