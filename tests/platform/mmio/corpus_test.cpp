// Malformed and unusual RIFF images, each read through every I/O procedure the way a WAVE
// reader does: find RIFF "WAVE", find "fmt " and read it whole, find "data" and read it whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mmio/chunk_walk.h"
#include "riff_fixtures.h"

namespace {

using namespace riff;

// What mmioDescend returns on success. It is also the starting value of each step in Outcome, so a
// step that was never reached reads as kOk.
constexpr UINT kOk = 0;

// The result of each descend in the order they are made. A row such as {MMIOERR_CHUNKNOTFOUND,
// kOk, kOk, ""} means the walk stopped at RIFF; its two kOk values say nothing about "fmt " or
// "data".
struct Outcome {
    UINT riff = kOk;
    UINT fmt = kOk;
    UINT data = kOk;
    Bytes samples;  // the "data" chunk as read
};

// One image and what reading it must give, whichever procedure reads it. The name becomes part of
// a test name, so it has to be unique and made of letters and digits.
struct Case {
    const char* name;
    Bytes image;
    Outcome expected;
};

Bytes Repeat(const Bytes& piece, int times) {
    Bytes out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// Eight bytes, so no pad byte follows them in the chunk. The constants here are initialised in
// order of declaration, so kSamples has to stay above kData8.
const Bytes kSamples = "abcdefgh";
const Bytes kData8 = Chunk("data", kSamples);
// One empty chunk fewer than a search may pass through. "fmt " placed behind this chain is the
// last chunk still within the limit, and one more JUNK chunk in front of it gives
// MMIOERR_TOOMANYCHUNKS.
const Bytes kJunkChain = Repeat(Chunk("JUNK", ""), ovplatform::mmio::kMaxChunksPerSearch - 1);

// A found chunk that claims more than its parent or the image holds is a success with its size
// cut, while a skipped chunk that does so is an overrun. In DataPastParentEnd the RIFF size is 4 +
// 24 + 8 + 2 = 38, so the parent ends at 8 + 38 = 46; the samples start at 44, which leaves "ab".
const std::vector<Case>& Images() {
    static const std::vector<Case> corpus = {
        {"Plain", Riff("WAVE", Fmt() + kData8), {kOk, kOk, kOk, kSamples}},
        {"ChunksBeforeFmt",
         Riff("WAVE",
              Chunk("LIST", "INFO" + Chunk("INAM", "x")) + Chunk("fact", Le32(8)) + Fmt() + kData8),
         {kOk, kOk, kOk, kSamples}},
        {"ShortListBeforeFmt",
         Riff("WAVE", Chunk("LIST", "ab") + Fmt() + kData8),
         {kOk, kOk, kOk, kSamples}},
        {"ZeroSizeChunkBeforeFmt",
         Riff("WAVE", Chunk("JUNK", "") + Fmt() + kData8),
         {kOk, kOk, kOk, kSamples}},
        {"ZeroSizeData", Riff("WAVE", Fmt() + Chunk("data", "")), {kOk, kOk, kOk, ""}},
        {"LongFmt",
         Riff("WAVE", Chunk("fmt ", FmtPayload() + Le16(0)) + kData8),
         {kOk, kOk, kOk, kSamples}},
        {"OddChunkWithPad",
         Riff("WAVE", Chunk("JUNK", "abc") + Fmt() + kData8),
         {kOk, kOk, kOk, kSamples}},
        {"OddDataWithoutPadAtEnd",
         Riff("WAVE", Fmt() + RawChunk("data", 3, "xyz")),
         {kOk, kOk, kOk, "xyz"}},
        {"OddLastChunkWithoutPad",
         Riff("WAVE", Fmt() + RawChunk("JUNK", 3, "abc")),
         {kOk, kOk, MMIOERR_CHUNKNOTFOUND, ""}},
        // Skipping the missing pad byte lands one byte into the next header.
        {"OddChunkWithoutPadInMiddle",
         Riff("WAVE", Fmt() + RawChunk("JUNK", 3, "abc") + kData8),
         {kOk, kOk, MMIOERR_CHUNKOVERRUN, ""}},
        {"DataPastImageEnd",
         RiffSized(0xFFFFFFFF, "WAVE", Fmt() + RawChunk("data", 1000, "abcd")),
         {kOk, kOk, kOk, "abcd"}},
        {"DataPastParentEnd",
         RiffSized(4 + 24 + 8 + 2, "WAVE", Fmt() + kData8) + Chunk("JUNK", "tail"),
         {kOk, kOk, kOk, "ab"}},
        {"DataAfterParentEnd",
         RiffSized(4 + 24, "WAVE", Fmt() + kData8),
         {kOk, kOk, MMIOERR_CHUNKNOTFOUND, ""}},
        {"DataSizeMax",
         RiffSized(0xFFFFFFFF, "WAVE", Fmt() + RawChunk("data", 0xFFFFFFFF, "abcd")),
         {kOk, kOk, kOk, "abcd"}},
        {"SkippedChunkSizeMax",
         Riff("WAVE", RawChunk("JUNK", 0xFFFFFFFF, "") + Fmt() + kData8),
         {kOk, MMIOERR_CHUNKOVERRUN, kOk, ""}},
        {"SkippedChunkSizeNearMax",
         Riff("WAVE", RawChunk("JUNK", 0xFFFFFFFE, "") + Fmt() + kData8),
         {kOk, MMIOERR_CHUNKOVERRUN, kOk, ""}},
        // A RIFF of size 0 holds no form type; the walk then reads "WAVE" as a chunk header.
        {"RiffSizeZero",
         RiffSized(0, "WAVE", Fmt() + kData8),
         {MMIOERR_CHUNKOVERRUN, kOk, kOk, ""}},
        {"RiffSizeMax", RiffSized(0xFFFFFFFF, "WAVE", Fmt() + kData8), {kOk, kOk, kOk, kSamples}},
        {"Empty", "", {MMIOERR_CHUNKNOTFOUND, kOk, kOk, ""}},
        {"TruncatedRiffHeader", "RIFF\x10", {MMIOERR_TRUNCATEDHEADER, kOk, kOk, ""}},
        {"TruncatedFormType", "RIFF" + Le32(100) + "WA", {MMIOERR_TRUNCATEDHEADER, kOk, kOk, ""}},
        {"TruncatedFmtHeader",
         "RIFF" + Le32(100) + "WAVEfmt",
         {kOk, MMIOERR_TRUNCATEDHEADER, kOk, ""}},
        {"TruncatedDataHeader",
         Riff("WAVE", Fmt() + "dat"),
         {kOk, kOk, MMIOERR_TRUNCATEDHEADER, ""}},
        {"TruncatedInsideFmt",
         Riff("WAVE", RawChunk("fmt ", 16, Bytes("\x01\x00\x01\x00", 4))),
         {kOk, kOk, MMIOERR_CHUNKNOTFOUND, ""}},
        {"NotWave", Riff("AVI ", Fmt() + kData8), {MMIOERR_CHUNKNOTFOUND, kOk, kOk, ""}},
        {"NoFmt", Riff("WAVE", kData8), {kOk, MMIOERR_CHUNKNOTFOUND, kOk, ""}},
        {"JunkBeforeRiff",
         Chunk("JUNK", "x") + Riff("WAVE", Fmt() + kData8),
         {kOk, kOk, kOk, kSamples}},
        {"ChainUpToLimit", Riff("WAVE", kJunkChain + Fmt() + kData8), {kOk, kOk, kOk, kSamples}},
        {"ChainPastLimit",
         Riff("WAVE", kJunkChain + Chunk("JUNK", "") + Fmt() + kData8),
         {kOk, MMIOERR_TOOMANYCHUNKS, kOk, ""}},
    };
    return corpus;
}

// The position, read back without moving it.
LONG Tell(HMMIO file) {
    return mmioSeek(file, 0, SEEK_CUR);
}

// Descends; checks that a found chunk lies inside end and that a failure moved nothing.
UINT DescendChecked(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags, uint64_t end) {
    // mmioDescend writes what it finds into the caller's struct, so the old values are copied
    // first to compare against after a failure.
    const MMCKINFO before = *chunk;
    const LONG position = Tell(file);
    const UINT result = mmioDescend(file, chunk, parent, flags);
    if (result == kOk) {
        // The sum is made in 64 bits because in 32 it could wrap: offset 20 with size 0xFFFFFFFF
        // would come out as 19 and pass the check.
        EXPECT_LE(uint64_t{chunk->dwDataOffset} + chunk->cksize, end);
    } else {
        EXPECT_EQ(Tell(file), position);
        EXPECT_EQ(chunk->ckid, before.ckid);
        EXPECT_EQ(chunk->cksize, before.cksize);
    }
    return result;
}

// Reads a chunk's data whole; the buffer's size comes from the (already bounded) cksize.
Bytes ReadChunk(HMMIO file, const MMCKINFO& chunk) {
    Bytes out(chunk.cksize, '\0');
    const LONG got = mmioRead(file, out.data(), static_cast<LONG>(out.size()));
    EXPECT_EQ(got, static_cast<LONG>(chunk.cksize));
    // A failed read returns -1, which as a size_t would ask for an enormous string; it becomes an
    // empty result instead.
    out.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return out;
}

// Stops at the first descend that fails and leaves the later fields at kOk. The "fmt " and "data"
// searches are both bounded by the RIFF chunk found first.
Outcome ReadWave(HMMIO file, size_t imageSize) {
    Outcome got;
    MMCKINFO parent{};
    parent.fccType = kWave;
    if ((got.riff = DescendChecked(file, &parent, nullptr, MMIO_FINDRIFF, imageSize)) != kOk) {
        return got;
    }
    // For the Plain image the RIFF data starts at 8 and is 4 + 24 + 16 = 44 bytes long, so the
    // parent ends at 52, which is also the image's size.
    const uint64_t parentEnd = uint64_t{parent.dwDataOffset} + parent.cksize;
    MMCKINFO child{};
    child.ckid = kFmt;
    if ((got.fmt = DescendChecked(file, &child, &parent, MMIO_FINDCHUNK, parentEnd)) != kOk) {
        return got;
    }
    // Read for its effect on the position: the search for "data" starts where this read ends, at
    // the header after "fmt ".
    ReadChunk(file, child);
    child.ckid = kData;
    if ((got.data = DescendChecked(file, &child, &parent, MMIO_FINDCHUNK, parentEnd)) != kOk) {
        return got;
    }
    got.samples = ReadChunk(file, child);
    char beyond;
    // Reads are bounded by the image, not by the chunk, so one more byte is there just when the
    // image goes on past the RIFF chunk. In the descriptor's file kDosSuffix follows the image, so
    // a 0 here shows that the given length ends the reading.
    EXPECT_EQ(mmioRead(file, &beyond, 1), parentEnd < imageSize ? 1 : 0);
    return got;
}

// GoogleTest calls this to describe a parameter, which gives the case's name instead of a dump of
// the image's bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class CorpusImage : public testing::TestWithParam<std::tuple<Case, Procedure>> {};

TEST_P(CorpusImage, ReadsAsExpectedInsideTheImage) {
    const auto& [c, procedure] = GetParam();
    OpenImage image(procedure, c.image);
    const Outcome got = ReadWave(image.Handle(), image.Size());
    EXPECT_EQ(got.riff, c.expected.riff);
    EXPECT_EQ(got.fmt, c.expected.fmt);
    EXPECT_EQ(got.data, c.expected.data);
    EXPECT_EQ(got.samples, c.expected.samples);
    // Descriptor() is -1 for the other two procedures. For this one the descriptor must still
    // stand at the image's first byte, 16 bytes into the file, after all the reads above; the
    // check has to come before image is destroyed, which closes it.
    if (image.Descriptor() >= 0) {
        EXPECT_EQ(lseek(image.Descriptor(), 0, SEEK_CUR), static_cast<off_t>(kDosPrefix.size()));
    }
}

// Crosses each image with each procedure, so a new row in Images() is run through all three
// without further code.
INSTANTIATE_TEST_SUITE_P(Corpus, CorpusImage,
                         testing::Combine(testing::ValuesIn(Images()),
                                          testing::Values(Procedure::kNamedFile, Procedure::kMemory,
                                                          Procedure::kDescriptor)),
                         [](const testing::TestParamInfo<CorpusImage::ParamType>& p) {
                             // Joins the two names, as in "PlainMem", so a failure shows both the
                             // image and the procedure.
                             return std::string(std::get<0>(p.param).name) +
                                    ProcedureName(std::get<1>(p.param));
                         });

}  // namespace
