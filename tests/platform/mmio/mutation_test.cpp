// Thousands of damaged WAVE images walked the way a sound source reads them: every call ends
// with a result, found chunks lie inside the image, reads stay inside it (the sanitizer
// watches the memory block), and nothing hangs.
#include <gtest/gtest.h>

#include <random>

#include "tests/platform/mmio/riff_fixtures.h"

namespace riff {
namespace {

constexpr int kImages = 3000;
constexpr size_t kReadBlock = 64;
constexpr int kMaxReads = 4096;  // far more than any image here needs

Bytes Pristine() {
    return Riff("WAVE", Chunk("LIST", Bytes("INFOISFT", 8) + Le32(3) + "ab") + Fmt() +
                            Chunk("junk", "odd") + Chunk("data", Bytes(301, '\x7f')));
}

// One damage: a flipped byte, a size-like word written somewhere, or a cut.
Bytes Damage(Bytes image, std::mt19937& random) {
    static const uint32_t kWords[] = {0, 1, 3, 4, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
    const int damages = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < damages && !image.empty(); ++i) {
        const size_t at = random() % image.size();
        switch (random() % 3) {
            case 0:
                image[at] = static_cast<char>(random());
                break;
            case 1:
                image.replace(at, 4, Le32(kWords[random() % std::size(kWords)]));
                break;
            default:
                image.resize(at);
                break;
        }
    }
    return image;
}

int gReachedData = 0;  // walks that got as far as the samples

void ExpectInside(const MMCKINFO& chunk, size_t imageSize) {
    EXPECT_LE(uint64_t{chunk.dwDataOffset} + chunk.cksize, imageSize);
}

// The sequence of a sound source: RIFF WAVE, "fmt " inside it, its record, then "data" and
// its samples block by block.
void WalkLikeASoundSource(const Bytes& image) {
    OpenImage open(Procedure::kMemory, image);
    HMMIO file = open.Handle();
    MMCKINFO riffChunk{};
    riffChunk.fccType = kWave;
    if (mmioDescend(file, &riffChunk, nullptr, MMIO_FINDRIFF) != 0) {
        return;
    }
    ExpectInside(riffChunk, image.size());
    MMCKINFO chunk{};
    chunk.ckid = kFmt;
    if (mmioDescend(file, &chunk, &riffChunk, MMIO_FINDCHUNK) != 0) {
        return;
    }
    ExpectInside(chunk, image.size());
    char record[16];
    const LONG wanted = static_cast<LONG>(std::min<DWORD>(chunk.cksize, sizeof record));
    const LONG got = mmioRead(file, record, wanted);
    EXPECT_LE(got, wanted);
    mmioSeek(file, static_cast<LONG>(chunk.dwDataOffset + chunk.cksize + (chunk.cksize & 1)),
             SEEK_SET);
    chunk.ckid = kData;
    if (mmioDescend(file, &chunk, &riffChunk, MMIO_FINDCHUNK) != 0) {
        return;
    }
    ExpectInside(chunk, image.size());
    ++gReachedData;
    char block[kReadBlock];
    int reads = 0;
    for (; reads < kMaxReads; ++reads) {
        const LONG n = mmioRead(file, block, sizeof block);
        ASSERT_LE(n, static_cast<LONG>(sizeof block));
        if (n <= 0) {
            break;
        }
    }
    EXPECT_LT(reads, kMaxReads);
}

TEST(MmioMutations, DamagedImagesAreReadSafely) {
    std::mt19937 random(20261220);
    const Bytes pristine = Pristine();
    WalkLikeASoundSource(pristine);
    for (int i = 0; i < kImages; ++i) {
        const Bytes image = Damage(pristine, random);
        SCOPED_TRACE(i);
        WalkLikeASoundSource(image);
        if (HasFatalFailure()) {
            return;
        }
    }
    EXPECT_GT(gReachedData, kImages / 4);  // most damage leaves a readable "data" chunk
}

}  // namespace
}  // namespace riff
