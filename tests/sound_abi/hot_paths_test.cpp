// A tick allocates nothing: writing a buffer, filling one with the mix of four sounds,
// completing the played ones, and a tick with nothing to do.
#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "orvane/platform/clock.h"
#include "orvane/platform/wavecapture.h"
#include "tests/sound/fake_source.h"
#include "tests/sound/sound_host.h"

namespace {

using soundtest::FakeSource;

class HotPaths : public soundtest::SoundHost {
  protected:
    // Ticks a second of sound, completing every buffer the device holds after each tick.
    void PlayASecond() {
        for (int i = 0; i < 25; ++i) {
            PlatformAdvanceClock(47);
            Tick();
            Complete(8);
        }
    }
};

TEST_F(HotPaths, ATickAllocatesNothing) {
    Start();
    for (unsigned channel = 0; channel < 4; ++channel) {
        Manager()->Channels().Place(
            channel, new FakeSource(Manager()->BufferSize(), static_cast<uint8_t>(channel)), 0, 0);
    }
    // The capture device's record grows as it is written; a clear keeps its room.
    for (int i = 0; i < 4; ++i) {
        PlayASecond();
    }
    PlatformCaptureClear();
    const uint64_t before = orvane_testing::AllocationCount();
    PlayASecond();
    Tick();  // no write due, and every buffer is free again: a fill only
    EXPECT_EQ(orvane_testing::AllocationCount() - before, 0u);
    EXPECT_GT(Stats().writes, 20u) << "the ticks did write";
    // The counter sees the service's allocations: a play request makes a source.
    const uint64_t beforePlay = orvane_testing::AllocationCount();
    Send(SOUND_STOPALL);
    PlayMemory(soundtest::WaveImage(soundtest::Samples(100, 1)));
    EXPECT_GT(orvane_testing::AllocationCount() - beforePlay, 0u);
}

}  // namespace
