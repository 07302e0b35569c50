// Play requests and their sources: each kind of address, addresses that do not resolve, a
// sender's open file left as it was, a new sound mixed into the buffers already waiting, and
// how long a sound without data holds its channel.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "orvane/platform/clock.h"
#include "orvane/platform/farptr.h"
#include "orvane/zmpost.h"
#include "rules.h"
#include "sound_service.h"
#include "tests/platform/mmio/riff_fixtures.h"
#include "tests/sound/service/fake_source.h"
#include "tests/sound/service/service_driver.h"

namespace {

using soundtest::Bytes;
using soundtest::ServiceDriver;

// Must equal the "BufferSize" text that SetUp sends; the expected sizes and block offsets below
// are computed from it.
constexpr uint16_t kBlock = 512;

// Every SOUND_DONE delivered to the client's port: the NAME it carried.
std::vector<NameId> gDone;
// Keeps the NAME of each SOUND_DONE, which is the alias the play request carried. Other message
// types are ignored.
uint16_t RecordDone(Message* message) {
    if (MessageGetType(message) == SOUND_DONE) {
        gDone.push_back(MessageGetShort(message, ZMNAMEGET(SOUND_FIELD_NAME)));
    }
    return 1;
}

// input0 at its own level, every other input by its distance from 127, clipped to 0..255.
uint8_t Mixed(const std::vector<uint8_t>& inputs) {
    // Summed as int so that clipping happens once, at the end: {250, 140} gives 250 + 13 = 263,
    // clipped to 255, and {100, 130} gives 103. An input of 127 changes nothing.
    int sum = inputs[0];
    for (size_t k = 1; k < inputs.size(); ++k) {
        sum += inputs[k] - 127;
    }
    return static_cast<uint8_t>(sum < 0 ? 0 : sum > 255 ? 255 : sum);
}

class Requests : public ServiceDriver {
  protected:
    void SetUp() override {
        ServiceDriver::SetUp();
        gDone.clear();
        client_ = ZMNAMEGET("ClientPort");
        OVPORTATTACH(client_, RecordDone);
        Start({{"BufferSize", "512"}});
    }
    // Ticks, each one due to write, with the device returning what it played; then the
    // posted messages are delivered. Gives what the device got.
    Bytes RunTicks(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            PlatformAdvanceClock(12);
            Tick();
            Complete(8);
        }
        OVPORTTIMESLICE();
        return Captured();
    }
    Bytes PlayAlone(Message& message, int ticks) {
        PM_MAIN(&message);
        return RunTicks(ticks);
    }
    PortId client_ = 0;
};

// A request that cannot find its sound is still given a channel, plays one block of silence and
// reports SOUND_DONE, so a client waiting for the end is not left hanging.
TEST_F(Requests, AnAddressThatDoesNotResolveIsAMissingSound) {
    const std::string image = soundtest::WaveImage(soundtest::Samples(3000, 3));
    struct Case {
        const char* what;
        const char* field;
        uint32_t far;
        int32_t length;
    };
    const uint32_t unterminated = MapCopy("abc");  // its NUL lies outside the block
    const uint32_t imageBlock = MapCopy(image);
    // Each address fails in its own way. The nonexistent path is built with length 19, 18
    // characters and the NUL, so the name itself resolves and only opening the file fails. LENGTH
    // is one byte more than the mapped image, the smallest overrun. The three bytes of "abc" serve
    // twice, as an unterminated name and as a stream record smaller than a FILE.
    const Case cases[] = {
        {"a name without NUL in its block", SOUND_FIELD_FILENAME, unterminated, 0},
        {"a file that does not exist", SOUND_FIELD_FILENAME,
         MapCopy(std::string("/nonexistent/x.wav\0", 19)), 0},
        {"an unmapped name", SOUND_FIELD_FILENAME, 0x7FF00000u, 0},
        {"a block shorter than LENGTH", SOUND_FIELD_MEMORY, imageBlock,
         static_cast<int32_t>(image.size() + 1)},
        {"an unmapped block", SOUND_FIELD_MEMORY, 0x7FF00000u, 100},
        {"an unmapped stream", SOUND_FIELD_FILEHANDLE, 0x7FF00000u, 100},
        {"a stream record too short", SOUND_FIELD_FILEHANDLE, unterminated, 100},
    };
    for (const Case& c : cases) {
        // Both records are emptied for each case, otherwise the exact comparisons below would also
        // count the earlier cases.
        PlatformCaptureClear();
        gDone.clear();
        Message message = PlayMessage({.alias = "missing", .port = client_});
        soundtest::SetLong(message, c.field, static_cast<int32_t>(c.far));
        soundtest::SetLong(message, SOUND_FIELD_LENGTH, c.length);
        PM_MAIN(&message);
        EXPECT_EQ(Manager()->Channels().Occupied(), 1) << c.what;
        // Three ticks for one expected block, so that any further output would show up in the
        // comparison.
        const Bytes played = RunTicks(3);
        EXPECT_EQ(played, Bytes(kBlock, SOUND_SILENCE)) << c.what << ": one block of silence";
        EXPECT_EQ(Manager()->Channels().Occupied(), 0) << c.what;
        EXPECT_EQ(gDone, std::vector<NameId>{ZMNAMEGET("missing")}) << c.what;
    }
}

// 1000 samples fill one block of 512 and 488 bytes of the second; the last 24 bytes must be
// silence. Four ticks leave room to show that nothing follows the second block.
TEST_F(Requests, EachKindOfSourcePlaysItsImage) {
    const Bytes samples = soundtest::Samples(1000, 4);
    const std::string image = soundtest::WaveImage(samples);
    Bytes expected = samples;
    expected.resize(2 * kBlock, SOUND_SILENCE);

    riff::TempFile file(riff::Bytes(image.begin(), image.end()));
    Message named = PlayMessage({});
    // MapCopy maps exactly the bytes it is given, so the NUL has to be part of the string for the
    // name to resolve.
    soundtest::SetLong(named, SOUND_FIELD_FILENAME,
                       static_cast<int32_t>(MapCopy(std::string(file.Path()) + '\0')));
    EXPECT_EQ(PlayAlone(named, 4), expected) << "FILENAME";

    PlatformCaptureClear();
    Message memory = PlayMessage({});
    soundtest::SetLong(memory, SOUND_FIELD_MEMORY, static_cast<int32_t>(MapCopy(image)));
    soundtest::SetLong(memory, SOUND_FIELD_LENGTH, static_cast<int32_t>(image.size()));
    EXPECT_EQ(PlayAlone(memory, 4), expected) << "MEMORY";
}

TEST_F(Requests, AFileHandleSoundLeavesTheSendersFileAsItWas) {
    const Bytes samples = soundtest::Samples(700, 5);
    const std::string image = soundtest::WaveImage(samples);
    const std::string prefix = "some other data first";
    riff::TempFile file(riff::Bytes(prefix + image + "and more after"));
    FILE* stream = std::fopen(file.Path(), "rb");
    ASSERT_NE(stream, nullptr);
    // Position 5 is neither the start of the file nor OFFSET, which is 21, so neither a rewind nor
    // a leftover seek could pass for a restored position.
    ASSERT_EQ(lseek(fileno(stream), 5, SEEK_SET), 5);
    // Maps the FILE record itself, not file data. It does not go through MapCopy, so TearDown will
    // not unmap it and the test has to.
    const uint32_t far = MapLS(stream, sizeof(FILE));

    Message message = PlayMessage({.port = client_});
    soundtest::SetLong(message, SOUND_FIELD_FILEHANDLE, static_cast<int32_t>(far));
    soundtest::SetLong(message, SOUND_FIELD_OFFSET, static_cast<int32_t>(prefix.size()));
    soundtest::SetLong(message, SOUND_FIELD_LENGTH, static_cast<int32_t>(image.size()));
    PM_MAIN(&message);
    EXPECT_EQ(lseek(fileno(stream), 0, SEEK_CUR), 5) << "the offset is put back";
    // 700 samples and 324 bytes of silence make two blocks. Bytes of the prefix or of the trailing
    // text would show here if OFFSET or LENGTH were ignored.
    Bytes expected = samples;
    expected.resize(2 * kBlock, SOUND_SILENCE);
    EXPECT_EQ(RunTicks(4), expected);
    EXPECT_EQ(lseek(fileno(stream), 0, SEEK_CUR), 5) << "playing never moves it";
    EXPECT_EQ(gDone.size(), 1u);

    // An OFFSET the file cannot be moved to gives a missing sound, and moves nothing.
    PlatformCaptureClear();
    // The same message is sent again with only OFFSET changed, so the stream and LENGTH are still
    // good and the offset alone makes the sound missing.
    soundtest::SetLong(message, SOUND_FIELD_OFFSET, -1);
    EXPECT_EQ(PlayAlone(message, 3), Bytes(kBlock, SOUND_SILENCE));
    EXPECT_EQ(lseek(fileno(stream), 0, SEEK_CUR), 5);
    // Unmapped before fclose, while the record that the far address refers to still exists.
    UnMapLS(far);
    std::fclose(stream);
}

TEST_F(Requests, ANewSoundIsMixedIntoTheWaitingBuffersInQueueOrder) {
    // Without a block count the source never ends, so its sound keeps the channel and playing can
    // be read up to the last check.
    auto* playing = new soundtest::FakeSource(kBlock, 100);
    Manager()->Channels().Place(0, playing, 0, 0);
    // Each tick fills one buffer. The steps of 5 add up to 10, short of the 12 the other ticks use
    // to make a write due, so the buffers pile up with blocks 100, 101 and 102.
    Tick();
    PlatformAdvanceClock(5);
    Tick();
    PlatformAdvanceClock(5);
    Tick();  // three buffers wait, none written
    ASSERT_EQ(ReadyCount(), 3u);
    // Five blocks: three go into the waiting buffers, the fourth into the next fill, and one is
    // left so that the new sound does not end during the test.
    const Bytes samples = soundtest::Samples(5 * kBlock, 6);
    PlayMemory(soundtest::WaveImage(samples), {.channel = 1});
    std::vector<const ovaudio::WaveBuffer*> order;
    size_t n = 0;
    // The queue is walked from its oldest buffer, and buffer n must hold block n of both sounds.
    // In buffer 1 a new sample of 130 gives 101 + 3 = 104.
    for (const ovaudio::WaveBuffer* b = ovaudio::SoundManagerProbe::ReadyQueue(*Manager()).Head();
         b != nullptr; b = ovaudio::BufferQueue::Next(b), ++n) {
        for (size_t i = 0; i < kBlock; ++i) {
            ASSERT_EQ(b->samples()[i], Mixed({playing->BlockValue(static_cast<int32_t>(n)),
                                              samples[n * kBlock + i]}))
                << "buffer " << n << " sample " << i;
        }
    }
    // The next fill carries on with both sounds' fourth blocks.
    PlatformAdvanceClock(12);
    // This tick writes the oldest buffer, mixed from both first blocks, and fills another one at
    // the end of the queue.
    Tick();
    const Bytes captured = Captured();
    ASSERT_EQ(captured.size(), kBlock);
    EXPECT_EQ(captured[7], Mixed({playing->BlockValue(0), samples[7]}));
    const ovaudio::WaveBuffer* last = ovaudio::SoundManagerProbe::ReadyQueue(*Manager()).Head();
    // The newest buffer is the tail. It must hold the value 103 mixed with samples from offset
    // 1536, which shows that mixing into the waiting buffers used up exactly three blocks of the
    // new sound.
    while (ovaudio::BufferQueue::Next(last) != nullptr) {
        last = ovaudio::BufferQueue::Next(last);
    }
    EXPECT_EQ(last->samples()[9], Mixed({playing->BlockValue(3), samples[3 * kBlock + 9]}));
}

// With no other sound on a channel, the new one is not mixed into what still waits but is queued
// after it.
TEST_F(Requests, TheOnlySoundStartsBehindTheWaitingBuffers) {
    auto* playing = new soundtest::FakeSource(kBlock, 100, 2);  // two blocks, then it ends
    Manager()->Channels().Place(0, playing, 0, 0);
    Tick();
    PlatformAdvanceClock(5);
    Tick();  // both blocks wait; the sound was reaped
    ASSERT_EQ(Manager()->Channels().Occupied(), 0);
    const Bytes samples = soundtest::Samples(kBlock, 8);
    PlayMemory(soundtest::WaveImage(samples));
    EXPECT_EQ(ovaudio::SoundManagerProbe::ReadyQueue(*Manager()).Head()->samples()[0], 100)
        << "untouched";
    // Each tick writes one buffer: the blocks of 100 and 101 first, then the new sound, which
    // therefore starts at byte 1024 of the capture.
    for (int i = 0; i < 3; ++i) {
        PlatformAdvanceClock(12);
        Tick();
    }
    const Bytes captured = Captured();
    ASSERT_EQ(captured.size(), 3u * kBlock);
    EXPECT_EQ(Bytes(captured.begin() + 2 * kBlock, captured.end()), samples);
}

// A sound without data has no first pass to hand out: its first block already finds the data
// used up, posts SOUND_DONE and, when the sound repeats, starts the next pass there. So it
// leaves its channel after one block of silence when it plays once and after n with LOOP n,
// where a sound of one block takes n + 1. Every fill cycle here takes one block.
TEST_F(Requests, ASoundWithoutDataTakesABlockForEachRepeatAndNoneForItsFirstPass) {
    struct Case {
        size_t samples;
        int32_t loop;
        uint64_t cycles;  // fill cycles until it is reaped
    };
    const Case cases[] = {{0, 0, 1},   {0, 1, 1},   {0, 3, 3},  {0, 40, 40},
                          {100, 0, 1}, {100, 1, 2}, {100, 3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.samples) + " samples, loop " + std::to_string(c.loop));
        PlatformCaptureClear();
        gDone.clear();
        const Bytes samples = soundtest::Samples(c.samples, 9);
        PlayMemory(soundtest::WaveImage(samples), {.alias = "e", .loop = c.loop, .port = client_});
        uint64_t cycles = 0;
        while (Manager()->Channels().Occupied() != 0 && cycles <= c.cycles) {
            PlatformAdvanceClock(12);
            Tick();
            Complete(8);
            ++cycles;
        }
        EXPECT_EQ(cycles, c.cycles);
        EXPECT_EQ(ovaudio::PlayBlocks(c.samples, kBlock, c.loop), c.cycles)
            << "the rule the host mirrors the service with";
        const Bytes played = RunTicks(3);  // the buffers still waiting, written
        ASSERT_EQ(played.size(), c.cycles * kBlock);
        if (c.samples == 0) {
            EXPECT_EQ(played, Bytes(played.size(), SOUND_SILENCE));
        }
        EXPECT_EQ(gDone, std::vector<NameId>{ZMNAMEGET("e")}) << "once, however many repeats";
    }
}

}  // namespace
