// ChannelModel: the host's own picture of the service's four channels, kept by the service's
// rules (pair, priority, alias replacement, stop, stop all, the end of a sound) from the
// requests the host sends and the SOUND_DONEs it receives. It names each sound's channel and
// how its time there ended, for the timeline and for --verbose.
#ifndef ORVANE_APPS_CHANNEL_MODEL_H
#define ORVANE_APPS_CHANNEL_MODEL_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "channel_slots.h"
#include "indexed_records.h"
namespace orvane {

enum class SoundEnd { kPlaying, kEnded, kReplaced, kStopped };

// One sound's time on a channel.
struct SoundBar {
    std::string alias;
    std::string label;  // what the timeline writes on the bar
    int channel = 0;
    int priority = 0;
    int loop = 0;
    uint32_t passMs = 0;  // one pass's share of fill cycles: its blocks times a buffer's duration
    uint32_t startMs = 0;
    uint32_t endMs = 0;              // when it left the channel; valid unless how is kPlaying
    std::optional<uint32_t> doneMs;  // when its SOUND_DONE arrived
    std::optional<uint32_t> lastPassEndMs;  // a sound with n > 0 repeats: n passes after doneMs
    SoundEnd how = SoundEnd::kPlaying;
};

class ChannelModel {
  public:
    static constexpr int kChannels = 4;

    // Keeps only the bars on a channel and those the last Play replaced, for a host that reads
    // a bar only while it plays and just after it is replaced: memory then stays flat however
    // many sounds a run plays.
    void ForgetEnded() { forget_ = true; }

    // A play request as the service takes it: the sound of the same alias leaves, then a
    // channel of the pair is chosen by priority. The chosen channel, or nullopt when the
    // request is dropped (no channel free or of equal or lower importance).
    // passMs: how long a pass takes at one block a buffer's duration.
    std::optional<int> Play(const std::string& alias, const std::string& label, int pair,
                            int priority, int loop, uint32_t passMs, uint32_t now);
    void Stop(const std::string& alias, uint32_t now);
    void StopAll(uint32_t now);
    // A SOUND_DONE for alias: a sound without repeats leaves its channel, a repeating one
    // keeps playing (one with n repeats until n passes later). False when no sound of that alias is
    // on a channel (the model and the service disagree).
    bool Done(const std::string& alias, uint32_t now);
    // Sounds whose last pass is over by now leave their channels. The passes are an estimate
    // on the run's clock, which also runs while the device is released and the service holds
    // its sounds still: a repeating sound released before its last pass leaves the model at
    // its estimated end all the same, although the service still holds it.
    void Advance(uint32_t now);
    // The device ran dry while open: whatever is left has ended by then.
    void EndAll(uint32_t now);
    bool Empty() const;
    int Occupied() const;
    // The earliest estimated end of a repeating sound's last pass, when one is pending.
    std::optional<uint32_t> NextPassEnd() const;
    // Every bar, the n-th played under n (with ForgetEnded only those still kept).
    std::vector<SoundBar> bars() const;
    // The bar of the n-th sound played, while it is kept.
    const SoundBar& bar(size_t index) const { return bars_.at(index); }
    // How many Plays got a channel; the last one's bar is Played() - 1.
    size_t Played() const { return bars_.Next(); }
    size_t LastBar() const { return Played() - 1; }
    // Whether the bar is on its channel (its how is kPlaying).
    bool Holds(size_t index) const;
    // The bars the last Play replaced (by alias or by priority), as indices into bars().
    const std::vector<size_t>& replaced() const { return replaced_; }

  private:
    void Leave(int channel, SoundEnd how, uint32_t now);
    std::optional<int> ChooseChannel(int pair, int priority) const;
    std::optional<int> FindAlias(const std::string& alias) const;

    IndexedRecords<SoundBar> bars_;  // by the order played
    std::vector<size_t> replaced_;
    std::vector<size_t>
        left_;  // with forget_: the bars that left their channels since the last Play
    ChannelSlots channels_{};  // keys of bars_
    bool forget_ = false;
};

}  // namespace orvane

#endif
