// The configuration: setting texts parse as decimal numbers without ever wrapping, and only
// values inside a setting's range are applied, for the managers built from then on.
#include <gtest/gtest.h>

#include <climits>

#include "configuration.h"
#include "orvane/platform/clock.h"
#include "orvane/platform/wavecapture.h"
#include "sound_service.h"
#include "tests/sound/service/service_driver.h"
#include "well_known_names.h"

namespace {

using ovaudio::ParseSettingText;
using soundtest::ServiceDriver;

TEST(SettingText, ParsesLikeADecimalNumberAndSaturates) {
    struct Case {
        const char* text;
        int64_t value;
    };
    const Case cases[] = {
        {"512", 512},
        {"  +600", 600},
        {"\t-7", -7},
        {"1024k", 1024},
        {"letters", 0},
        {"", 0},
        {"+", 0},
        {"- 5", 0},
        {"0009", 9},
        {"66048", 66048},
        {"-65024", -65024},
        {"99999999999999999999999", LLONG_MAX},
        {"-99999999999999999999999", -LLONG_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseSettingText(c.text), c.value) << '"' << c.text << '"';
    }
    EXPECT_EQ(ParseSettingText(nullptr), 0);
}

class Configuration : public ServiceDriver {
  protected:
    // Starts with one setting after the defaults were put back, and gives what is in force.
    ovaudio::Configuration StartWith(const char* field, const char* text) {
        Start({{"Buffers", "4"}, {"BufferSize", "2048"}});
        Send(SOUND_SHUTDOWN);
        Start({{field, text}});
        const ovaudio::Configuration settings = ovaudio::Service().Settings();
        if (Manager() != nullptr) {
            EXPECT_EQ(Manager()->BufferCount(), settings.buffers);
            EXPECT_EQ(Manager()->BufferSize(), settings.bufferSize);
            EXPECT_EQ(FreeCount(), static_cast<size_t>(settings.buffers));
        }
        Send(SOUND_SHUTDOWN);
        return settings;
    }
};

TEST_F(Configuration, OnlyValuesInsideTheRangesApply) {
    struct Case {
        const char* field;
        const char* text;
        int16_t buffers;
        int16_t bufferSize;
    };
    const Case cases[] = {
        {"Buffers", "0", 4, 2048},         {"Buffers", "1", 1, 2048},
        {"Buffers", "9", 9, 2048},         {"Buffers", "10", 4, 2048},
        {"Buffers", "65545", 4, 2048},  // would be 9 in 16 bits
        {"Buffers", "-65535", 4, 2048},    {"Buffers", "letters", 4, 2048},
        {"BufferSize", "511", 4, 2048},    {"BufferSize", "512", 4, 512},
        {"BufferSize", "8192", 4, 8192},   {"BufferSize", "8193", 4, 2048},
        {"BufferSize", "  +600", 4, 600},  {"BufferSize", "1024k", 4, 1024},
        {"BufferSize", "66048", 4, 2048},  // would be 512 in 16 bits
        {"BufferSize", "-65024", 4, 2048}, {"BufferSize", "99999999999999999999999", 4, 2048},
        {"QueueSize", "7", 4, 2048},
    };
    for (const Case& c : cases) {
        const ovaudio::Configuration settings = StartWith(c.field, c.text);
        EXPECT_EQ(settings.buffers, c.buffers) << c.field << " \"" << c.text << '"';
        EXPECT_EQ(settings.bufferSize, c.bufferSize) << c.field << " \"" << c.text << '"';
    }
}

// A sound reads three blocks ahead at the block size of the start that plays it: a sound of
// several read-aheads plays whole at each size, also at a size larger than the one before.
TEST_F(Configuration, TheReadAheadFollowsTheBufferSizeOfEachStart) {
    for (const char* size : {"512", "8192", "1024"}) {
        SCOPED_TRACE(size);
        Start({{"BufferSize", size}});
        const size_t block = Manager()->BufferSize();
        ASSERT_EQ(block, static_cast<size_t>(ovaudio::ParseSettingText(size)));
        const soundtest::Bytes sound = soundtest::Samples(7 * block + 100, 3);
        PlatformCaptureClear();
        PlayMemory(soundtest::WaveImage(sound));
        for (int i = 0; i < 12; ++i) {
            PlatformAdvanceClock(1000);  // every tick is due to write
            Tick();
            Complete(8);
        }
        soundtest::Bytes expected = sound;
        expected.resize(8 * block, SOUND_SILENCE);
        EXPECT_EQ(Captured(), expected);
        Send(SOUND_SHUTDOWN);
    }
}

TEST_F(Configuration, AnIdThatNamesNothingIsIgnored) {
    Message message = soundtest::Make(SOUND_START);
    MessageSetShort(&message, ovaudio::Ids().bufferSize, 60000);
    PM_MAIN(&message);
    EXPECT_EQ(ovaudio::Service().Settings().bufferSize, 2048);
}

TEST_F(Configuration, AStartWithoutSettingsKeepsTheLastAcceptedOnes) {
    Start();
    EXPECT_EQ(Manager()->BufferCount(), 4);
    EXPECT_EQ(Manager()->BufferSize(), 2048);
    Send(SOUND_SHUTDOWN);
    Start({{"Buffers", "2"}, {"BufferSize", "1024"}});
    Send(SOUND_SHUTDOWN);
    Start();
    EXPECT_EQ(Manager()->BufferCount(), 2);
    EXPECT_EQ(Manager()->BufferSize(), 1024);
}

}  // namespace
