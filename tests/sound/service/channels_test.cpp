// The channels: choice by pair and priority, aliases, stopping, and what a request whose
// source is missing or not playable does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "orvane/platform/clock.h"
#include "orvane/platform/farptr.h"
#include "orvane/zmpost.h"
#include "sound_service.h"
#include "tests/platform/mmio/riff_fixtures.h"
#include "tests/sound/service/fake_source.h"
#include "tests/sound/service/service_driver.h"

namespace {

using soundtest::Play;
using soundtest::ServiceDriver;

class Channels : public ServiceDriver {
  protected:
    void SetUp() override {
        ServiceDriver::SetUp();
        Start();
    }
    // A sound long enough to play through every test.
    void PlaySound(const Play& play) {
        PlayMemory(soundtest::WaveImage(soundtest::Samples(40000, 7)), play);
    }
    // The alias on channel, or "" when the channel is free; "?" for a sound without alias.
    std::string On(unsigned channel) const {
        const ovaudio::SoundChannel& c = Manager()->Channels()[channel];
        if (!c.Occupied()) {
            return "";
        }
        return c.alias == 0 ? "?" : ZMNAMEGETSTRING(c.alias);
    }
    std::string Table() const { return On(0) + "|" + On(1) + "|" + On(2) + "|" + On(3); }
    uint16_t Occupied() const { return Manager()->Channels().Occupied(); }
};

// The choice itself is ovaudio::ChooseChannel's (tests/sound/rules); here a request takes the
// channel it gives, or is dropped, with PRIORITY's low 8 bits.
TEST_F(Channels, AFullPairGivesWayToEqualOrMoreImportantSounds) {
    struct Case {
        int32_t priority;
        const char* table;
    };
    const Case cases[] = {
        {7, "five|new||"},   // channel 1 (10) is less important
        {12, "five|ten||"},  // neither is: dropped
        {256, "new|ten||"},  // low 8 bits: 0
    };
    for (const Case& c : cases) {
        Send(SOUND_STOPALL);
        PlaySound({.priority = 5, .alias = "five"});
        PlaySound({.priority = 10, .alias = "ten"});
        ASSERT_EQ(Table(), "five|ten||");
        PlaySound({.priority = c.priority, .alias = "new"});
        EXPECT_EQ(Table(), c.table) << "priority " << c.priority;
        EXPECT_EQ(Occupied(), 2) << "priority " << c.priority;
    }
    EXPECT_EQ(Manager()->Channels()[0].priority, 0) << "PRIORITY 256 is kept as 0";
}

TEST_F(Channels, ChannelSelectsThePairByItsLow16Bits) {
    struct Case {
        int32_t channel;
        const char* table;
    };
    const Case cases[] = {{0, "s||"}, {1, "||s"}, {2, "||s"}, {-1, "||s"}, {65536, "s||"}};
    for (const Case& c : cases) {
        Send(SOUND_STOPALL);
        PlaySound({.channel = c.channel, .alias = "s"});
        EXPECT_EQ(Table(), std::string(c.table) + "|") << "CHANNEL " << c.channel;
    }
}

TEST_F(Channels, ARequestNeverDisplacesASoundOfTheOtherPair) {
    PlaySound({.channel = 0, .priority = 200, .alias = "low"});
    PlaySound({.channel = 1, .priority = 0, .alias = "a"});
    PlaySound({.channel = 1, .priority = 0, .alias = "b"});
    PlaySound({.channel = 1, .priority = 100, .alias = "c"});
    EXPECT_EQ(Table(), "low||a|b");
    EXPECT_EQ(Occupied(), 3);
}

TEST_F(Channels, AnAliasStopsItsSoundBeforeAChannelIsChosen) {
    PlaySound({.priority = 0, .alias = "a"});
    PlaySound({.priority = 0, .alias = "b"});
    PlaySound({.priority = 200, .alias = "a"});  // the pair is full, but "a" leaves first
    EXPECT_EQ(Table(), "a|b||");
    EXPECT_EQ(Manager()->Channels()[0].priority, 200);
    PlaySound({.priority = 250, .alias = "b"});
    EXPECT_EQ(Table(), "a|b||");
    // Without an alias a request competes by priority only.
    PlaySound({.priority = 0});
    EXPECT_EQ(Table(), "?|b||");
    PlaySound({.priority = 1});
    EXPECT_EQ(Table(), "?|?||");
    PlaySound({.priority = 2});  // dropped: alias 0 stops no sound that has none
    EXPECT_EQ(Table(), "?|?||");
    EXPECT_EQ(Occupied(), 2);
}

TEST_F(Channels, AnAliasStopsItsSoundAlsoWhenTheRequestIsDropped) {
    PlaySound({.priority = 0, .alias = "a"});
    PlaySound({.priority = 0, .alias = "b"});
    PlaySound({.channel = 1, .priority = 0, .alias = "c"});
    PlaySound({.channel = 1, .priority = 0, .alias = "d"});
    Message aliasOnly = PlayMessage({.alias = "a"});  // no source field
    PM_MAIN(&aliasOnly);
    EXPECT_EQ(Table(), "|b|c|d");
    PlaySound({.channel = 1, .priority = 1, .alias = "b"});  // "b" stops; pair 1 has no room
    EXPECT_EQ(Table(), "||c|d");
    EXPECT_EQ(Occupied(), 2);
}

TEST_F(Channels, StopByAliasStopsOneSoundAndAliasZeroNothing) {
    PlaySound({.alias = "a"});
    PlaySound({.channel = 1, .alias = "a"});  // the second "a" stopped the first
    PlaySound({.alias = "b"});
    EXPECT_EQ(Table(), "b||a|");
    for (int32_t alias : {-1, 0}) {
        Message stop = soundtest::Make(SOUND_STOP);
        if (alias == 0) {
            soundtest::SetShort(stop, "ALIAS", 0);
        }
        PM_MAIN(&stop);
        EXPECT_EQ(Table(), "b||a|");
    }
    Message stop = soundtest::Make(SOUND_STOP);
    soundtest::SetShort(stop, "ALIAS", ZMNAMEGET("a"));
    PM_MAIN(&stop);
    EXPECT_EQ(Table(), "b|||");
    PM_MAIN(&stop);
    EXPECT_EQ(Table(), "b|||");
    EXPECT_EQ(Occupied(), 1);
}

TEST_F(Channels, StopAllStopsEverySoundAlsoWhileTheDeviceIsReleased) {
    for (bool released : {false, true}) {
        PlaySound({.alias = "a"});
        PlaySound({.channel = 1, .alias = "b"});
        Tick();
        if (released) {
            PlatformActivateApp(FALSE);
        }
        const UINT resets = Stats().resets;
        const size_t ready = ReadyCount();
        Send(SOUND_STOPALL);
        EXPECT_EQ(Table(), "|||") << released;
        EXPECT_EQ(Occupied(), 0) << released;
        EXPECT_EQ(ReadyCount(), ready) << "the waiting buffers stay";
        EXPECT_EQ(Stats().resets, resets + (released ? 0u : 1u)) << "no reset of a closed device";
        PlatformActivateApp(TRUE);
        Pump();
    }
}

TEST_F(Channels, AnUnplayableSourceLeavesTheChannelItChoseAlone) {
    PlaySound({.priority = 0, .alias = "a"});
    PlaySound({.priority = 0, .alias = "b"});
    const std::string sixteenBit =
        soundtest::WaveImageOf(soundtest::Samples(4000, 2), 1, 11025, 16);
    PlayMemory(sixteenBit, {.priority = 0, .alias = "c"});
    EXPECT_EQ(Table(), "a|b||");
    PlayMemory(soundtest::WaveImageOf(soundtest::Samples(4000, 2), 2, 11025, 8),
               {.channel = 1, .alias = "d"});
    EXPECT_EQ(Table(), "a|b||");
    EXPECT_EQ(Occupied(), 2);
}

}  // namespace
