// WaveSource: blocks, Remaining and SOUND_DONE while playing once and looping, refused and
// broken images, WAVE files as other programs write them, and the three kinds of source.
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "source_fixtures.h"

namespace sourcetest {
namespace {

using ovaudio::kRemainingAtBoundary;

constexpr size_t kSilentBlock = SIZE_MAX;

constexpr Kind kKinds[] = {Kind::kFile, Kind::kMemory, Kind::kHandle};

// ---- Playing a sound: blocks, Remaining and SOUND_DONE step by step --------------------------

// One fill cycle: the block handed out (the data offset it starts at, or kSilentBlock), what
// Remaining gives after it, and how many SOUND_DONE the client has received by then.
struct Step {
    size_t from;
    int32_t remaining;
    size_t dones;
};

struct Script {
    const char* name;
    size_t samples;
    int16_t loop;
    bool port;
    int32_t remainingBeforePlaying;
    std::vector<Step> steps;
};

void PrintTo(const Script& script, std::ostream* os) {
    *os << script.name;
}

const Script kScripts[] = {
    {"Once", 1000, 0, true, 1000, {{0, 488, 0}, {512, 0, 1}}},
    {"OneRepeat", 1000, 1, true, 1000, {{0, 488, 0}, {512, -24, 0}, {0, 488, 1}, {512, 0, 1}}},
    {"ForEver",
     1000,
     -1,
     true,
     1000,
     {{0, 488, 0}, {512, -24, 0}, {0, 488, 1}, {512, -24, 1}, {0, 488, 1}, {512, -24, 1}}},
    {"NoPort", 1000, 0, false, 1000, {{0, 488, 0}, {512, 0, 0}, {kSilentBlock, 0, 0}}},
    // Loop counts below -1 do not repeat.
    {"LoopMinus2", 1000, -2, true, 1000, {{0, 488, 0}, {512, 0, 1}, {kSilentBlock, 0, 1}}},
    {"LoopMinus32768", 1000, INT16_MIN, true, 1000, {{0, 488, 0}, {512, 0, 1}}},
    // A pass that ends on a block boundary stays and rewinds at its next block.
    {"BoundaryOnce", 1024, 0, true, 1024, {{0, 512, 0}, {512, 0, 1}}},
    {"BoundaryOneRepeat",
     1024,
     1,
     true,
     1024,
     {{0, 512, 0}, {512, kRemainingAtBoundary, 0}, {0, 512, 1}, {512, 0, 1}}},
    {"BoundaryForEver",
     1024,
     -1,
     true,
     1024,
     {{0, 512, 0}, {512, kRemainingAtBoundary, 0}, {0, 512, 1}, {512, kRemainingAtBoundary, 1}}},
    // Four blocks: the second refill reads the fourth; the repeat reads from the start again.
    {"RefillsOneRepeat",
     2000,
     1,
     true,
     2000,
     {{0, 1488, 0},
      {512, 976, 0},
      {1024, 464, 0},
      {1536, -48, 0},
      {0, 1488, 1},
      {512, 976, 1},
      {1024, 464, 1},
      {1536, 0, 1}}},
    // An empty "data" chunk: silence; looping, it stays and reports at its first block.
    {"EmptyOnce", 0, 0, true, 0, {{kSilentBlock, 0, 1}}},
    {"EmptyForEver",
     0,
     -1,
     true,
     kRemainingAtBoundary,
     {{kSilentBlock, -512, 1}, {kSilentBlock, -512, 1}, {kSilentBlock, -512, 1}}},
};

class Playing : public SourceTest, public testing::WithParamInterface<std::tuple<Kind, Script>> {};

TEST_P(Playing, HandsOutBlocksAndReportsTheEndOnce) {
    const auto& [kind, script] = GetParam();
    const Bytes samples = Samples(script.samples);
    auto opened = Play(kind, PlainWave(samples), alias_, script.port ? client_ : 0, script.loop);
    ovaudio::WaveSource& source = opened->Source();
    ASSERT_EQ(source.IsPlayable(), 1);
    EXPECT_EQ(source.Length(), script.samples);
    EXPECT_EQ(source.Remaining(), script.remainingBeforePlaying);
    for (size_t i = 0; i < script.steps.size(); ++i) {
        SCOPED_TRACE("block " + std::to_string(i + 1));
        const Step& step = script.steps[i];
        EXPECT_EQ(opened->Next(),
                  step.from == kSilentBlock ? Silence() : Expected(samples, step.from));
        EXPECT_EQ(source.Remaining(), step.remaining);
        EXPECT_EQ(Delivered().size(), step.dones);
    }
    EXPECT_TRUE(source.Done());
}

INSTANTIATE_TEST_SUITE_P(Scripts, Playing,
                         testing::Combine(testing::ValuesIn(kKinds), testing::ValuesIn(kScripts)));

// The host foretells when the fill cycle reaps a sound from the blocks it took (PlayBlocks):
// the source's Remaining must first give 0 after exactly that many.
TEST_F(SourceTest, RemainingEndsAfterThePlayBlocksTheRulesGive) {
    for (const size_t samples : {0, 1, 511, 512, 513, 1000, 1536}) {
        for (const int16_t loop : {0, 1, 2, 5}) {
            auto opened = Play(Kind::kMemory, PlainWave(Samples(samples)), alias_, 0, loop);
            const uint64_t expected = ovaudio::PlayBlocks(samples, kBlock, loop);
            uint64_t blocks = 0;
            do {
                opened->Next();
                ++blocks;
            } while (opened->Source().Remaining() != 0 && blocks <= expected);
            EXPECT_EQ(blocks, expected) << samples << " samples, loop " << loop;
        }
    }
}

// SOUND_DONE carries the alias as the 16-bit NAME; delivery adds PORTNAME, nothing else.
TEST_F(SourceTest, DoneHoldsTheAliasAsName) {
    auto opened = Play(Kind::kMemory, PlainWave(Samples(100)), alias_, client_, 0);
    opened->Next();
    EXPECT_EQ(opened->Source().Remaining(), 0);
    ASSERT_EQ(Delivered().size(), 1u);
    const Message& done = Delivered()[0];
    EXPECT_EQ(MessageGetType(&done), SOUND_DONE);
    EXPECT_EQ(MessageGetShort(&done, nameKey_), alias_);
    size_t fields = 0;
    for (const MessageField& field : done.fields) {
        fields += field.key != 0 ? 1 : 0;
        if (field.key == nameKey_) {
            EXPECT_EQ(field.type, kFieldTypeShort);
            EXPECT_EQ(field.size, 2);
        }
    }
    EXPECT_EQ(fields, 2u);
    EXPECT_EQ(MessageHasField(&done, ZMNAMEGET("PORTNAME")), 1);
}

// ---- Formats the device cannot play ----------------------------------------------------------

struct FormatCase {
    const char* name;
    Format format;
    uint16_t playable;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

const FormatCase kFormats[] = {
    {"Mono8Bit11025", {}, 1},
    {"Stereo", {1, 2, 11025, 8}, 0},
    {"SixteenBit", {1, 1, 11025, 16}, 0},
    {"Rate22050", {1, 1, 22050, 8}, 0},
};

class Formats : public SourceTest,
                public testing::WithParamInterface<std::tuple<Kind, FormatCase>> {};

TEST_P(Formats, OnlyTheDeviceFormatIsPlayable) {
    const auto& [kind, c] = GetParam();
    auto opened = Play(kind, PlainWave(Samples(1000), c.format), alias_, client_, 0);
    EXPECT_EQ(opened->Source().IsPlayable(), c.playable);
    EXPECT_EQ(opened->Source().Length(), 1000u);
    EXPECT_TRUE(Delivered().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Formats,
                         testing::Combine(testing::ValuesIn(kKinds), testing::ValuesIn(kFormats)));

// ---- Images that hold no data: kept, silent, one block when played once -----------------------

struct BrokenCase {
    const char* name;
    Bytes image;
    bool formatRead;  // the format was stored before the open stopped
};

void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.name;
}

const BrokenCase kBroken[] = {
    {"Empty", "", false},
    {"NotRiff", riff::Chunk("LIST", "WAVE" + FmtChunk()), false},
    {"NotWave", riff::Riff("AVI ", FmtChunk() + riff::Chunk("data", Samples(600))), false},
    {"NoFormat", Wave(riff::Chunk("data", Samples(600))), false},
    {"FormatNotPcm", PlainWave(Samples(600), {3, 1, 11025, 8}), false},
    {"FormatShorterThanPcm",
     Wave(riff::Chunk("fmt ", FmtPayload().substr(0, 14)) + riff::Chunk("data", Samples(600))),
     false},
    {"HeaderCutOff", PlainWave(Samples(600)).substr(0, 40), true},
    {"NoData", Wave(FmtChunk() + riff::Chunk("fact", riff::Le32(600))), true},
};

class NoData : public SourceTest,
               public testing::WithParamInterface<std::tuple<Kind, BrokenCase>> {};

TEST_P(NoData, PlaysOneSilentBlockOnce) {
    const auto& [kind, c] = GetParam();
    auto opened = Play(kind, c.image, alias_, client_, 0);
    ASSERT_EQ(opened->Source().IsPlayable(), 1);
    EXPECT_EQ(opened->Source().Length(), 0u);
    EXPECT_EQ(opened->Next(), Silence());
    EXPECT_EQ(opened->Source().Remaining(), 0);
    EXPECT_EQ(Delivered().size(), 1u);
}

// Looping, it plays silence until it is stopped. Without a format its samples never match the
// device's, so no pass ever ends and nothing is posted; with one, the empty pass ends at once.
TEST_P(NoData, LoopingPlaysSilenceUntilStopped) {
    const auto& [kind, c] = GetParam();
    auto opened = Play(kind, c.image, alias_, client_, -1);
    ASSERT_EQ(opened->Source().IsPlayable(), 1);
    EXPECT_NE(opened->Source().Remaining(), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(opened->Next(), Silence());
        EXPECT_NE(opened->Source().Remaining(), 0);
    }
    EXPECT_EQ(Delivered().size(), c.formatRead ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Images, NoData,
                         testing::Combine(testing::ValuesIn(kKinds), testing::ValuesIn(kBroken)));

TEST_F(SourceTest, MissingFileIsSilentOnce) {
    ovaudio::WaveSource source({}, kBlock, nameKey_);
    source.OpenFile("/nonexistent/orvane/boing.wav");
    EXPECT_FALSE(source.HasFile());
    ASSERT_EQ(source.IsPlayable(), 1);
    source.SetRequest(alias_, client_, 0);
    const uint8_t* block = source.NextBlock(kBlock);
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(block), kBlock), Silence());
    EXPECT_EQ(source.Remaining(), 0);
    EXPECT_EQ(Delivered().size(), 1u);
}

TEST_F(SourceTest, NullFileNameOpensNothing) {
    ovaudio::WaveSource source({}, kBlock, nameKey_);
    source.OpenFile(nullptr);
    EXPECT_FALSE(source.HasFile());
    EXPECT_EQ(source.IsPlayable(), 1);
}

// ---- WAVE files as other programs write them ---------------------------------------------------

struct WildCase {
    const char* name;
    Bytes samples;
    Bytes image;
    bool pcmRecord;  // the "fmt " chunk is exactly the 16-byte record
};

void PrintTo(const WildCase& c, std::ostream* os) {
    *os << c.name;
}

WildCase Wild(const char* name, size_t count, const Bytes& before, const Bytes& fmt,
              const Bytes& between, const Bytes& after) {
    const Bytes samples = Samples(count);
    return {name, samples, Wave(before + fmt + between + riff::Chunk("data", samples) + after),
            fmt.size() == 24};
}

const Bytes kInfo = riff::Chunk("LIST", "INFO" + riff::Chunk("ISFT", Bytes("Lavf59.27.100\0", 14)));
const Bytes kOddInfo = riff::Chunk("LIST", "INFO" + riff::Chunk("INAM", Bytes("boing\0", 6)) + "x");
const Bytes kFact = riff::Chunk("fact", riff::Le32(1500));

const WildCase kWild[] = {
    Wild("InfoListFirst", 1500, kInfo, FmtChunk(), "", ""),
    Wild("FactBeforeData", 1500, "", FmtChunk(), kFact, ""),
    Wild("OddListAndOddData", 999, kOddInfo, FmtChunk(), kFact, kInfo),
    Wild("JunkAndCueAfter", 1200, riff::Chunk("JUNK", Bytes(28, '\0')), FmtChunk(), "",
         riff::Chunk("cue ", riff::Le32(0))),
    // WAVEFORMATEX with cbSize 0, as many writers emit it.
    Wild("ExtendedFormat18", 1500, "", FmtChunk({}, riff::Le16(0)), kFact, kInfo),
    // An odd-sized format chunk: the data chunk starts after its pad byte.
    Wild("OddFormat17", 1500, "", FmtChunk({}, "\x01"), "", ""),
};

class WildFiles : public SourceTest,
                  public testing::WithParamInterface<std::tuple<Kind, WildCase>> {};

// A named file reads a format chunk of any size; memory and handle images need the 16-byte
// record and play silence without it.
TEST_P(WildFiles, PlayTheirSamples) {
    const auto& [kind, c] = GetParam();
    auto opened = Play(kind, c.image, alias_, client_, 0);
    ASSERT_EQ(opened->Source().IsPlayable(), 1);
    const bool plays = kind == Kind::kFile || c.pcmRecord;
    EXPECT_EQ(opened->Source().Length(), plays ? c.samples.size() : 0u);
    Bytes played;
    do {
        played += opened->Next();
    } while (opened->Source().Remaining() != 0);
    const Bytes& expected = plays ? c.samples : Bytes();
    EXPECT_EQ(played, Expected(expected, 0, played.size()));
    EXPECT_EQ(played.size(), std::max<size_t>(1, (expected.size() + kBlock - 1) / kBlock) * kBlock);
    EXPECT_EQ(Delivered().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Files, WildFiles,
                         testing::Combine(testing::ValuesIn(kKinds), testing::ValuesIn(kWild)));

// ---- Data sizes the image does not hold ---------------------------------------------------------

class OversizedData : public SourceTest,
                      public testing::WithParamInterface<std::tuple<Kind, uint32_t>> {};

// The length is what the image holds after the data offset, whatever the header says, so no
// refill reads or fills past the buffer and Remaining never goes negative when playing once.
TEST_P(OversizedData, PlaysWhatTheImageHolds) {
    const auto& [kind, declared] = GetParam();
    const Bytes samples = Samples(1000);
    const Bytes image = riff::RiffSized(0xFFFFFFFFu, "WAVE",
                                        FmtChunk() + riff::RawChunk("data", declared, samples));
    auto opened = Play(kind, image, alias_, client_, 0);
    ASSERT_EQ(opened->Source().IsPlayable(), 1);
    EXPECT_EQ(opened->Source().Length(), 1000u);
    EXPECT_EQ(opened->Next(), Expected(samples, 0));
    EXPECT_EQ(opened->Source().Remaining(), 488);
    EXPECT_EQ(opened->Next(), Expected(samples, 512));
    EXPECT_EQ(opened->Source().Remaining(), 0);
    EXPECT_EQ(Delivered().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OversizedData,
                         testing::Combine(testing::ValuesIn(kKinds),
                                          testing::Values(1001u, 0x7FFFFFFFu, 0x80000000u,
                                                          0xFFFFFFFFu)));

// ---- Reads that deliver less than asked ---------------------------------------------------------

class ShortRead : public SourceTest, public testing::WithParamInterface<Kind> {};

// The file loses its tail while the sound plays: the refill that reaches the cut delivers
// less than asked, and every byte it did not deliver is silence, not earlier samples. (The
// platform reads ahead of the service, so the cut lies far beyond what was read before it.)
TEST_P(ShortRead, UndeliveredBytesAreSilence) {
    constexpr size_t kLength = 300000;
    constexpr size_t kReadBefore = 64512;  // 42 refills of 1536
    constexpr size_t kCut = 200000;        // not a whole number of refills from there
    const Bytes samples = Samples(kLength);
    const Bytes image = PlainWave(samples);
    auto opened = Play(GetParam(), image, alias_, client_, 0);
    for (size_t from = 0; from < kReadBefore; from += kBlock) {
        ASSERT_EQ(opened->Next(), Expected(samples, from));
    }
    ASSERT_EQ(truncate(opened->Path(),
                       static_cast<off_t>(opened->ImageStart() + DataOffset(image) + kCut)),
              0);
    const Bytes kept = samples.substr(0, kCut);
    for (size_t from = kReadBefore; from < kLength + kBlock; from += kBlock) {
        SCOPED_TRACE("block at " + std::to_string(from));
        ASSERT_EQ(opened->Next(), Expected(kept, from));
        if (opened->Source().Remaining() == 0) {
            break;
        }
    }
    EXPECT_EQ(opened->Source().Remaining(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShortRead, testing::Values(Kind::kFile, Kind::kHandle));

// ---- The handle kind ----------------------------------------------------------------------------

// The source reads its span with its own offsets: the sender's file offset stays where the
// request put it, and the duplicated descriptor is closed with the source.
TEST_F(SourceTest, HandleSourceReadsItsSpanAndClosesItsDescriptor) {
    const Bytes samples = Samples(3000);
    auto opened = Play(Kind::kHandle, PlainWave(samples), alias_, client_, 0);
    const int sender = fileno(opened->Stream());
    const off_t offset = lseek(sender, 0, SEEK_CUR);
    for (size_t from = 0; from < 3000; from += kBlock) {
        EXPECT_EQ(opened->Next(), Expected(samples, from));
    }
    EXPECT_EQ(lseek(sender, 0, SEEK_CUR), offset);
    const HFILE descriptor = opened->Descriptor();
    EXPECT_TRUE(IsOpen(descriptor));
    opened.reset();
    EXPECT_FALSE(IsOpen(descriptor));
}

// A descriptor the multimedia file cannot be opened over is closed at once.
TEST_F(SourceTest, HandleThatCannotBeOpenedIsClosed) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    {
        ovaudio::WaveSource source({}, kBlock, nameKey_);
        source.OpenHandle(ends[0], 0);
        EXPECT_FALSE(source.HasFile());
        EXPECT_FALSE(IsOpen(ends[0]));
        EXPECT_EQ(source.IsPlayable(), 1);
    }
    close(ends[1]);
}

}  // namespace
}  // namespace sourcetest
