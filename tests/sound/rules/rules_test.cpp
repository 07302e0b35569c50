// The service's rules, which the service and the host both apply: the channel choice, what a
// format needs to be heard, the write pacing, and a pass's and a whole play's blocks.
#include "sound/rules.h"

#include <gtest/gtest.h>

namespace {

using ovaudio::ChannelView;
using ovaudio::FormatAccess;
using ovaudio::FormatVerdict;

// Value-initialised, so not occupied; the cases below count on that.
constexpr ChannelView kFree{};
constexpr ChannelView Holds(int priority) {
    return {true, priority};
}

// Pair p covers channels 2p and 2p+1, and the result is an index into all four, or -1 when the
// request is dropped. A lower number is more important: with 5 and 10 held, a request of 7 may not
// replace the 5 but may replace the 10, so it gets channel 1, while 12 finds neither replaceable
// and gets -1.
TEST(ChooseChannel, FreeChannelsFirstThenTheFirstOfEqualOrLowerImportance) {
    struct Case {
        ChannelView channels[ovaudio::kChannelCount];
        unsigned pair;
        int priority;
        int channel;
    };
    const Case cases[] = {
        {{kFree, kFree, kFree, kFree}, 0, 0, 0},
        {{kFree, kFree, kFree, kFree}, 1, 0, 2},
        {{Holds(0), kFree, kFree, kFree}, 0, 255, 1},  // a free channel whatever the priority
        {{kFree, Holds(0), kFree, kFree}, 0, 255, 0},
        // A full pair (5 and 10): the first channel no more important than the request.
        {{Holds(5), Holds(10), kFree, kFree}, 0, 7, 1},
        {{Holds(5), Holds(10), kFree, kFree}, 0, 12, -1},
        {{Holds(5), Holds(10), kFree, kFree}, 0, 5, 0},  // equal replaces, the first first
        {{Holds(5), Holds(10), kFree, kFree}, 0, 0, 0},
        {{Holds(5), Holds(10), kFree, kFree}, 0, 10, 1},
        {{Holds(10), Holds(5), kFree, kFree}, 0, 7, 0},
        // The pairs are apart: a full pair drops what the other pair has room for.
        {{kFree, kFree, Holds(0), Holds(0)}, 1, 9, -1},
        {{Holds(0), Holds(0), Holds(200), kFree}, 1, 0, 3},
        {{Holds(200), kFree, Holds(0), Holds(0)}, 1, 100, -1},
        {{Holds(0), Holds(0), Holds(0), Holds(9)}, 1, 9, 3},
    };
    // The text shows only which channels are occupied, not their priorities: the rows holding 5,
    // 10 and 10, 5 at priority 7 print alike and are told apart by the expected channel.
    for (const Case& c : cases) {
        EXPECT_EQ(ovaudio::ChooseChannel(c.channels, c.pair, c.priority), c.channel)
            << "pair " << c.pair << ", priority " << c.priority << ", channels "
            << c.channels[0].occupied << c.channels[1].occupied << c.channels[2].occupied
            << c.channels[3].occupied;
    }
}

// The last argument matters only for the record size: 18 bytes play from a named file but not from
// a block, while 14 are too short for both. Where several things are wrong, the verdict names the
// tag or the device format before the block's record size, as the stereo row with a 40-byte record
// shows.
TEST(FormatPlayable, OnlyTheDeviceFormatWithARecordTheRequestCanReadIsHeard) {
    struct Case {
        uint16_t tag;
        uint32_t channels, rate, bits, fmtSize;
        FormatAccess access;
        FormatVerdict verdict;
    };
    constexpr FormatAccess kFile = FormatAccess::kNamedFile;
    constexpr FormatAccess kBlock = FormatAccess::kBlock;
    const Case cases[] = {
        {1, 1, 11025, 8, 16, kFile, FormatVerdict::kPlays},
        {1, 1, 11025, 8, 16, kBlock, FormatVerdict::kPlays},
        {1, 1, 11025, 8, 18, kFile, FormatVerdict::kPlays},
        {1, 1, 11025, 8, 18, kBlock, FormatVerdict::kRecordSize},
        {1, 1, 11025, 8, 14, kFile, FormatVerdict::kShortRecord},
        {1, 1, 11025, 8, 14, kBlock, FormatVerdict::kShortRecord},
        {3, 1, 11025, 8, 16, kFile, FormatVerdict::kNotPcm},
        {3, 1, 11025, 8, 18, kBlock, FormatVerdict::kNotPcm},  // told before the size
        {1, 2, 11025, 8, 16, kFile, FormatVerdict::kNotDeviceFormat},
        {1, 1, 22050, 8, 16, kFile, FormatVerdict::kNotDeviceFormat},
        {1, 1, 11025, 16, 16, kFile, FormatVerdict::kNotDeviceFormat},
        {1, 2, 44100, 16, 40, kBlock, FormatVerdict::kNotDeviceFormat},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ovaudio::FormatPlayable(c.tag, c.channels, c.rate, c.bits, c.fmtSize, c.access),
                  c.verdict)
            << "tag " << c.tag << ", " << c.channels << " channels, " << c.rate << " Hz, " << c.bits
            << " bits, fmt " << c.fmtSize << ", block " << (c.access == FormatAccess::kBlock);
    }
}

TEST(Pacing, ABufferPlaysItsSamplesAndWritesComeEveryQuarterOfIt) {
    struct Case {
        uint32_t bufferSize, bufferMs, intervalMs;
    };
    // At 11025 one-byte samples a second, 2048 bytes last 185.76 ms, cut to 185, and a quarter of
    // that is cut to 46.
    const Case cases[] = {{512, 46, 11}, {2048, 185, 46}, {8192, 743, 185}, {1000, 90, 22}};
    for (const Case& c : cases) {
        EXPECT_EQ(ovaudio::BufferMs(c.bufferSize), c.bufferMs) << c.bufferSize;
        EXPECT_EQ(ovaudio::WriteIntervalMs(c.bufferSize), c.intervalMs) << c.bufferSize;
    }
    // An explicit rate replaces the default of 11025, under which these bytes would last 2000 ms.
    EXPECT_EQ(ovaudio::BufferMs(22050, 22050), 1000u);
}

TEST(Pacing, AWriteIsDueOnlyMoreThanTheIntervalAfterTheLastAcrossTheClocksWrap) {
    struct Case {
        uint32_t now, lastWrite, interval;
        bool due;
    };
    const Case cases[] = {
        {46, 0, 46, false},
        {47, 0, 46, true},
        {0, 0, 0, false},
        {1, 0, 0, true},
        {5, 0xFFFFFFF0, 21, false},
        {5, 0xFFFFFFF0, 20, true},
        {0xFFFFFFFF, 0xFFFFFFF0, 15, false},
        {0xFFFFFFFF, 0xFFFFFFF0, 14, true},
        {100, 200, 46, true},  // a clock that went back counts as long past
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ovaudio::WriteDue(c.now, c.lastWrite, c.interval), c.due)
            << c.now << " after " << c.lastWrite << ", interval " << c.interval;
    }
}

TEST(Pacing, APassTakesABlockPerBufferSizeAndAtLeastOne) {
    struct Case {
        uint64_t dataBytes;
        uint32_t blockBytes;
        uint64_t blocks;
    };
    // The division rounds up, so 513 bytes need a second block, and no data still takes one. The
    // last row guards the width: adding 511 to 0xFFFFFFFF in 32 bits would wrap to 510 and give a
    // single block.
    const Case cases[] = {{0, 512, 1},   {1, 512, 1},     {512, 512, 1},
                          {513, 512, 2}, {4096, 2048, 2}, {0xFFFFFFFF, 512, 8388608}};
    for (const Case& c : cases) {
        EXPECT_EQ(ovaudio::PassBlocks(c.dataBytes, c.blockBytes), c.blocks)
            << c.dataBytes << " bytes in " << c.blockBytes;
    }
}

TEST(PlayBlocks, EveryPassOnceMoreForEachRepeatAndNoEndForEver) {
    struct Case {
        uint64_t dataBytes;
        int loop;
        uint64_t blocks;
    };
    // Loop counts below -1 play once, as the source treats them. A sound without data has no
    // first pass: one block when it plays once, one for each repeat when it loops.
    const Case cases[] = {{1500, 0, 3},  {1500, 1, 6},      {512, 1, 2}, {1, 32767, 32768},
                          {1500, -1, 0}, {1500, -2, 3},     {0, 0, 1},   {0, 1, 1},
                          {0, 3, 3},     {0, 32767, 32767}, {0, -1, 0},  {0, -2, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(ovaudio::PlayBlocks(c.dataBytes, 512, c.loop), c.blocks)
            << c.dataBytes << " bytes, loop " << c.loop;
    }
    EXPECT_FALSE(ovaudio::ReapedAfter(1000000, ovaudio::PlayBlocks(1500, 512, -1)));
    EXPECT_FALSE(ovaudio::ReapedAfter(5, 6));
    EXPECT_TRUE(ovaudio::ReapedAfter(6, 6));
}

TEST(Chunks, TheSearchBehindAChunkSkipsItsPadByte) {
    EXPECT_EQ(ovaudio::BehindChunk(20, 16), 36u);
    EXPECT_EQ(ovaudio::BehindChunk(20, 17), 38u);
    // The odd size adds a pad byte, and the sum needs 64 bits: cut to 32 it would be 0xFFFFFFF0
    // again, the chunk's own start, and a search would not advance.
    EXPECT_EQ(ovaudio::BehindChunk(0xFFFFFFF0, 0xFFFFFFFF), 0x1FFFFFFF0u);
}

}  // namespace
