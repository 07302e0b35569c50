// Counts gaps in playing: the device ran out of buffers, played silence, then got another.
#ifndef ORVANE_PLATFORM_WAVE_GAP_COUNTER_H
#define ORVANE_PLATFORM_WAVE_GAP_COUNTER_H

#include <atomic>

#include "orvane/platform/types.h"

namespace ovplatform {

// Told what the device played, in order. Silence before the first buffer (after Restart) and
// after the last one is no gap; silence between two buffers is one gap, however long. The
// count may be read from another thread than the one that plays.
class GapCounter {
  public:
    // A new start (open, reset): what follows is not a gap.
    void Restart() {
        played_ = false;
        starved_ = false;
    }
    void PlayedSound() {
        if (starved_) {
            gaps_.fetch_add(1, std::memory_order_relaxed);
            starved_ = false;
        }
        played_ = true;
    }
    void PlayedSilence() {
        if (played_) {
            starved_ = true;
        }
    }
    void ClearCount() { gaps_.store(0, std::memory_order_relaxed); }
    DWORD gaps() const { return gaps_.load(std::memory_order_relaxed); }

  private:
    bool played_ = false;
    bool starved_ = false;
    std::atomic<DWORD> gaps_{0};
};

}  // namespace ovplatform

#endif
