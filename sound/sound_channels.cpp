// The channel table: choice by pair and priority, placement, stopping and reaping.
#include "sound_channels.h"

namespace ovaudio {

ChannelTable::~ChannelTable() {
    for (SoundChannel& channel : channels_) {
        // A free channel's source is null, and deleting null does nothing, so no Occupied() test
        // is needed.
        delete channel.source;
    }
}

int ChannelTable::Choose(unsigned pair, uint8_t priority) const {
    ChannelView views[kChannelCount];
    for (unsigned channel = 0; channel < kChannelCount; ++channel) {
        views[channel] = {channels_[channel].Occupied(), channels_[channel].priority};
    }
    return ChooseChannel(views, pair, priority);
}

void ChannelTable::Place(unsigned channel, SoundSource* source, NameId alias, uint8_t priority) {
    // Freeing first keeps the count right: replacing one of two sounds takes occupied_ from 2 to 1
    // and back to 2.
    if (channels_[channel].Occupied()) {
        Free(channel);
    }
    channels_[channel] = SoundChannel{alias, source, priority};
    ++occupied_;
}

bool ChannelTable::StopAlias(NameId alias) {
    for (unsigned channel = 0; channel < kChannelCount; ++channel) {
        // A free channel has alias 0, so without the Occupied() test alias 0 would match it and
        // Free would lower the count wrongly.
        if (channels_[channel].alias == alias && channels_[channel].Occupied()) {
            Free(channel);
            return true;
        }
    }
    return false;
}

void ChannelTable::StopAll() {
    for (unsigned channel = 0; channel < kChannelCount; ++channel) {
        if (channels_[channel].Occupied()) {
            Free(channel);
        }
    }
}

void ChannelTable::ReapEnded() {
    for (unsigned channel = 0; channel < kChannelCount; ++channel) {
        // Occupied() comes first because a free channel has no source to ask.
        if (channels_[channel].Occupied() && channels_[channel].source->Remaining() == 0) {
            Free(channel);
        }
    }
}

unsigned ChannelTable::NextBlocks(uint16_t len, const uint8_t* blocks[kMaxMixInputs]) {
    unsigned taken = 0;
    for (SoundChannel& channel : channels_) {
        if (channel.Occupied()) {
            // Blocks are packed without gaps: with channels 0 and 2 occupied, they land in
            // blocks[0] and blocks[1], and 2 is returned.
            blocks[taken++] = channel.source->NextBlock(len);
        }
    }
    return taken;
}

// The channel must be occupied: freeing a free one at count 0 would wrap occupied_ to 65535.
void ChannelTable::Free(unsigned channel) {
    delete channels_[channel].source;
    channels_[channel] = SoundChannel{};
    --occupied_;
}

}  // namespace ovaudio
