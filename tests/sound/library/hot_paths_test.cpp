// A tick allocates nothing (writing a buffer, filling one with the mix of four sounds,
// completing the played ones), and a play request allocates only what its source does.
#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "orvane/platform/clock.h"
#include "orvane/platform/wavecapture.h"
#include "sound_service.h"
#include "tests/sound/service/fake_source.h"
#include "tests/sound/service/service_driver.h"
#include "well_known_names.h"

namespace {

using soundtest::FakeSource;

class HotPaths : public soundtest::ServiceDriver {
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
}

TEST_F(HotPaths, APlayRequestAllocatesOnlyItsSource) {
    Start();
    Manager()->Channels().Place(0, new FakeSource(Manager()->BufferSize(), 1), 0, 0);
    for (int i = 0; i < 3; ++i) {
        Tick();  // buffers wait, so that the new sound is mixed into them
    }
    const std::string image = soundtest::WaveImage(soundtest::Samples(20000, 2));
    const uint32_t far = MapCopy(image);
    Message play = PlayMessage({.channel = 1, .alias = "hot"});
    soundtest::SetLong(play, SOUND_FIELD_MEMORY, static_cast<int32_t>(far));
    soundtest::SetLong(play, SOUND_FIELD_LENGTH, static_cast<int32_t>(image.size()));

    // What a source over the same image costs on its own (the second time: the first use of
    // the multimedia files sets up their tables).
    uint64_t sourceCost = 0;
    uint64_t before = 0;
    for (int round = 0; round < 2; ++round) {
        before = orvane_testing::AllocationCount();
        auto* alone = new ovaudio::WaveSource(Manager()->Format(), Manager()->BufferSize(),
                                              ovaudio::Ids().name);
        alone->OpenMemory(image.data(), static_cast<uint32_t>(image.size()));
        sourceCost = orvane_testing::AllocationCount() - before;
        delete alone;
    }

    before = orvane_testing::AllocationCount();
    PM_MAIN(&play);
    EXPECT_EQ(orvane_testing::AllocationCount() - before, sourceCost);
    EXPECT_GT(sourceCost, 0u) << "the counter sees the service's allocations";
    EXPECT_EQ(Manager()->Channels().Occupied(), 2);
}

}  // namespace
