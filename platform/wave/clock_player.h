// Plays an open device's queue in the clock's time, for devices with nothing behind them that
// keeps time of its own (the file device, the discarding device).
#ifndef ORVANE_PLATFORM_WAVE_CLOCK_PLAYER_H
#define ORVANE_PLATFORM_WAVE_CLOCK_PLAYER_H

#include <cstdint>

#include "wave/gap_counter.h"
#include "wave/wave_device.h"

namespace ovplatform {

// Where the samples played go, in order.
class PlayedSink {
  public:
    virtual void Samples(const unsigned char* samples, uint64_t count) = 0;
    virtual void Silence(uint64_t count) = 0;

  protected:
    ~PlayedSink() = default;
};

// One timeline from the device's first open: by timeGetTime() t, (t - first open) * 11025 /
// 1000 samples have played, taken from the queued buffers back to back and, where the queue is
// empty or the device is closed, silence. A buffer is returned once its last sample has played.
// Playing happens only when asked (PlayUntil), so no thread is needed and a virtual clock gives
// the same course every time. A step of the clock backwards is ignored.
class ClockPlayer {
  public:
    // A new timeline starts at the next Open.
    void Forget() { started_ = false; }
    bool started() const { return started_; }
    // Starts the timeline at the first open after Forget; a later open plays the silence of the
    // closed time into sink.
    void Open(PlayedSink& sink);
    // Plays up to now: the queue's buffers, silence where it is empty.
    void PlayUntilNow(WaveDevice& device, PlayedSink& sink);
    // Plays silence up to now: the device is closed.
    void SilenceUntilNow(PlayedSink& sink) { PlaySilenceUntil(Due(), sink); }
    // A reset: what follows is not a gap.
    void Reset() { gaps_.Restart(); }

    GapCounter& gaps() { return gaps_; }
    const GapCounter& gaps() const { return gaps_; }
    // The clock time at which what has played ends, to the nearest millisecond.
    uint32_t PlayedClock() const;

  private:
    uint64_t Due();
    void PlaySilenceUntil(uint64_t due, PlayedSink& sink);

    bool started_ = false;
    uint32_t lastTime_ = 0;
    uint32_t firstOpen_ = 0;  // timeGetTime() of the first open
    uint64_t elapsedMs_ = 0;  // clock time since the first open
    uint64_t played_ = 0;     // samples played since the first open
    GapCounter gaps_;
};

}  // namespace ovplatform

#endif
