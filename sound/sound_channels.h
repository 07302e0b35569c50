// The four sound channels: which sound plays where, at what priority and under which alias.
#ifndef ORVANE_SOUND_SOUND_CHANNELS_H
#define ORVANE_SOUND_SOUND_CHANNELS_H

#include <cstdint>

#include "mixer.h"
#include "orvane/message.h"
#include "rules.h"
#include "wave_source.h"

namespace ovaudio {

// A smaller priority is more important; a free channel has the least important one.
constexpr uint8_t kFreePriority = 255;

struct SoundChannel {
    NameId alias = 0;               // the request's ALIAS; 0 for none
    SoundSource* source = nullptr;  // owned; null while the channel is free
    uint8_t priority = kFreePriority;

    bool Occupied() const { return source != nullptr; }
};

// The channel table. It owns the channels' sources; destroying it destroys them. Every
// operation keeps Occupied() equal to the number of channels that hold a sound. Nothing here
// allocates or fails; destroying a source posts nothing. The SOUND_DONE of a sound that ends
// is the source's to post, from the calls that NextBlocks and ReapEnded make of it.
class ChannelTable {
  public:
    ChannelTable() = default;
    ~ChannelTable();
    ChannelTable(const ChannelTable&) = delete;
    ChannelTable& operator=(const ChannelTable&) = delete;

    const SoundChannel& operator[](unsigned channel) const { return channels_[channel]; }
    uint16_t Occupied() const { return occupied_; }

    // The channel of pair (0 or 1) that a sound of priority takes, by ChooseChannel (rules.h);
    // -1 when none qualifies.
    int Choose(unsigned pair, uint8_t priority) const;
    // Puts source on channel with alias and priority, destroying the sound it held.
    void Place(unsigned channel, SoundSource* source, NameId alias, uint8_t priority);
    // Destroys the sound of the first channel, 0 to 3, playing under alias (not 0) and frees
    // the channel; false when no channel plays under alias.
    bool StopAlias(NameId alias);
    // Destroys every sound.
    void StopAll();
    // Destroys every sound whose source has no data left (Remaining() is 0). Asking
    // Remaining posts the SOUND_DONE of a sound that did not loop and whose end no block had
    // found yet, before the sound is destroyed.
    void ReapEnded();
    // The next len samples of each occupied channel's sound, in channel order, into blocks;
    // gives how many were taken (the rest of blocks is untouched). A sound asked for a block
    // once its data is used up may post its SOUND_DONE then (SoundSource::NextBlock).
    unsigned NextBlocks(uint16_t len, const uint8_t* blocks[kMaxMixInputs]);

  private:
    void Free(unsigned channel);

    SoundChannel channels_[kChannelCount];
    uint16_t occupied_ = 0;
};

}  // namespace ovaudio

#endif
