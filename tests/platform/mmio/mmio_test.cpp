// The mmio calls' main paths: opening through each procedure, reading, seeking, descending,
// closing, and the "DOS " procedure's offsets.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "riff_fixtures.h"

namespace {

using namespace riff;

// A WAVE image with 1000 sample bytes: RIFF header 12, "fmt " 24, "data" header 8.
constexpr DWORD kSampleCount = 1000;
// 12 bytes of RIFF header plus the 8-byte header of "fmt ".
constexpr DWORD kFmtDataOffset = 20;
// 12 bytes of RIFF header, 24 of the whole "fmt " chunk, and the 8-byte header of "data".
constexpr DWORD kDataOffset = 44;

// The values step by 7 modulo 256 and repeat only after 256 bytes, so data read from a slightly
// wrong offset does not compare equal.
Bytes Samples() {
    Bytes s(kSampleCount, '\0');
    for (size_t i = 0; i < s.size(); ++i) {
        s[i] = static_cast<char>(i * 7);
    }
    return s;
}
// 12 + 24 + 8 + 1000 = 1044 bytes in all, with 1036 in the RIFF size field. The sample count is
// even, so no pad byte follows.
Bytes Wave() {
    return Riff("WAVE", Fmt() + Chunk("data", Samples()));
}

LONG Tell(HMMIO file) {
    return mmioSeek(file, 0, SEEK_CUR);
}

// 'R' is 0x52 and lands in the lowest byte, 'F' is 0x46 and lands in the highest. Stored
// little-endian, as the size fields are, such a code has its letters in reading order.
TEST(MmioFourcc, PacksTheFirstCharacterLowest) {
    EXPECT_EQ(mmioFOURCC('R', 'I', 'F', 'F'), 0x46464952u);
    EXPECT_EQ(FOURCC_MEM, 0x204D454Du);
    EXPECT_EQ(FOURCC_DOS, 0x20534F44u);
}

// The same expectations hold for all three procedures, offsets included: they count from the
// image's start even when the image lies inside a larger file.
class EveryProcedure : public testing::TestWithParam<Procedure> {};

// The reading sequence of a WAVE source: RIFF, "fmt " read whole, then "data" from there.
TEST_P(EveryProcedure, DescendsIntoWaveAndReadsItsData) {
    OpenImage image(GetParam(), Wave());
    MMCKINFO parent{};
    parent.fccType = kWave;
    ASSERT_EQ(mmioDescend(image.Handle(), &parent, nullptr, MMIO_FINDRIFF), 0u);
    EXPECT_EQ(parent.ckid, FOURCC_RIFF);
    // The size field leaves out the chunk's own 8-byte header: 1044 - 8 = 1036.
    EXPECT_EQ(parent.cksize, image.Size() - 8);
    // The data offset points at the form type, which counts as part of the chunk's data, while the
    // position is already 4 bytes further on, at the first inner chunk.
    EXPECT_EQ(parent.dwDataOffset, 8u);
    EXPECT_EQ(Tell(image.Handle()), 12);

    MMCKINFO child{};
    child.ckid = kFmt;
    ASSERT_EQ(mmioDescend(image.Handle(), &child, &parent, MMIO_FINDCHUNK), 0u);
    EXPECT_EQ(child.cksize, 16u);
    EXPECT_EQ(child.fccType, 0u);
    EXPECT_EQ(child.dwDataOffset, kFmtDataOffset);
    char format[16];
    // Reading all 16 bytes leaves the position at 36, the header of "data", where the next search
    // starts.
    ASSERT_EQ(mmioRead(image.Handle(), format, sizeof format), 16);
    EXPECT_EQ(Bytes(format, sizeof format), FmtPayload());

    child.ckid = kData;
    ASSERT_EQ(mmioDescend(image.Handle(), &child, &parent, MMIO_FINDCHUNK), 0u);
    EXPECT_EQ(child.cksize, kSampleCount);
    EXPECT_EQ(child.dwDataOffset, kDataOffset);

    // Three blocks of 512 asked, 1000 there.
    std::vector<char> buffer(3 * 512, '\x7f');
    // A short read is a success that returns the count delivered, here 1000 of 1536.
    ASSERT_EQ(mmioRead(image.Handle(), buffer.data(), static_cast<LONG>(buffer.size())), 1000);
    EXPECT_EQ(Bytes(buffer.data(), kSampleCount), Samples());
    // The byte just after the samples still has its fill value, so the read wrote no further than
    // the count it returned.
    EXPECT_EQ(buffer[kSampleCount], '\x7f');

    // Rewind to the data, as a looping sound does.
    ASSERT_EQ(mmioSeek(image.Handle(), static_cast<LONG>(child.dwDataOffset), SEEK_SET), 44);
    char first[4];
    ASSERT_EQ(mmioRead(image.Handle(), first, sizeof first), 4);
    EXPECT_EQ(Bytes(first, 4), Samples().substr(0, 4));
}

TEST_P(EveryProcedure, DescendWithoutSearchEntersTheChunkAtThePosition) {
    OpenImage image(GetParam(), Wave());
    MMCKINFO chunk{};
    ASSERT_EQ(mmioDescend(image.Handle(), &chunk, nullptr, 0), 0u);
    EXPECT_EQ(chunk.ckid, FOURCC_RIFF);
    EXPECT_EQ(chunk.fccType, kWave);
    MMCKINFO inner{};
    // With flags 0 there is no search: the first descend left the position at 12, past "WAVE", so
    // this one enters whatever header stands there and ends at 20.
    ASSERT_EQ(mmioDescend(image.Handle(), &inner, &chunk, 0), 0u);
    EXPECT_EQ(inner.ckid, kFmt);
    EXPECT_EQ(Tell(image.Handle()), static_cast<LONG>(kFmtDataOffset));
}

TEST_P(EveryProcedure, FailedDescendMovesNothing) {
    OpenImage image(GetParam(), Wave());
    MMCKINFO parent{};
    parent.fccType = kWave;
    ASSERT_EQ(mmioDescend(image.Handle(), &parent, nullptr, MMIO_FINDRIFF), 0u);
    MMCKINFO missing{};
    missing.ckid = mmioFOURCC('c', 'u', 'e', ' ');
    // A marker value: a failed search must leave the struct as it was, so 77 has to survive the
    // call.
    missing.cksize = 77;
    EXPECT_EQ(mmioDescend(image.Handle(), &missing, &parent, MMIO_FINDCHUNK),
              MMIOERR_CHUNKNOTFOUND);
    EXPECT_EQ(missing.cksize, 77u);
    // Still at the first inner chunk, so the caller can search for another id from the same place.
    EXPECT_EQ(Tell(image.Handle()), 12);
}

TEST_P(EveryProcedure, ReadsClampToTheImage) {
    const Bytes bytes = "0123456789";
    OpenImage image(GetParam(), bytes);
    struct Step {
        LONG seekTo;
        LONG count;
        LONG expected;
        LONG positionAfter;
    };
    // With 10 bytes in the image, a read of 4 at 8 gives 2. A seek to 500 is accepted, but a read
    // there gives 0 and stays put; a negative count is an error and moves nothing either.
    const Step steps[] = {
        {0, 4, 4, 4}, {8, 4, 2, 10}, {10, 4, 0, 10}, {500, 4, 0, 500}, {3, 0, 0, 3}, {3, -1, -1, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "seek " << s.seekTo << " read " << s.count);
        ASSERT_EQ(mmioSeek(image.Handle(), s.seekTo, SEEK_SET), s.seekTo);
        char buffer[8] = {};
        EXPECT_EQ(mmioRead(image.Handle(), buffer, s.count), s.expected);
        EXPECT_EQ(Tell(image.Handle()), s.positionAfter);
        // Needed for the rows without data: substr(500) on a 10-byte string would throw, and -1 is
        // no length for a string.
        if (s.expected > 0) {
            EXPECT_EQ(Bytes(buffer, s.expected), bytes.substr(s.seekTo, s.expected));
        }
    }
    // The last step left the position at 3, where there are bytes to read, so the -1 comes from
    // the null buffer and not from the end of the image.
    EXPECT_EQ(mmioRead(image.Handle(), nullptr, 1), -1);
}

// Reads of every size at every place give the image's bytes, whatever the file procedures
// hold from reading ahead: small reads in a row, reads that cross a block read ahead, reads
// larger than one, reads back and far ahead, reads at the end.
TEST_P(EveryProcedure, ReadsGiveTheImagesBytesWhereverTheyFall) {
    Bytes bytes(200000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        // i * 131 alone repeats every 256 bytes. Mixing in i >> 9 changes the pattern every 512
        // bytes, so bytes taken from a neighbouring block do not match by chance.
        bytes[i] = static_cast<char>((i * 131) ^ (i >> 9));
    }
    OpenImage image(GetParam(), bytes);
    const struct {
        LONG at;
        LONG count;
    } reads[] = {{0, 12},        {12, 8},     {20, 1536},   {1556, 1536},  {64000, 3000},
                 {66000, 70000}, {5, 100},    {199990, 64}, {131000, 600}, {131600, 65536},
                 {65535, 2},     {199999, 1}, {0, 200000}};
    std::vector<char> buffer(200000);
    for (const auto& read : reads) {
        SCOPED_TRACE(testing::Message() << "read " << read.count << " at " << read.at);
        ASSERT_EQ(mmioSeek(image.Handle(), read.at, SEEK_SET), read.at);
        // Cuts the request to what is left: 64 bytes asked at 199990 leave 200000 - 199990 = 10.
        const LONG expected = std::min<LONG>(read.count, static_cast<LONG>(bytes.size()) - read.at);
        ASSERT_EQ(mmioRead(image.Handle(), buffer.data(), read.count), expected);
        EXPECT_EQ(Bytes(buffer.data(), static_cast<size_t>(expected)),
                  bytes.substr(static_cast<size_t>(read.at), static_cast<size_t>(expected)));
    }
}

TEST_P(EveryProcedure, SeeksFromEachOrigin) {
    OpenImage image(GetParam(), "0123456789");
    struct Step {
        LONG offset;
        int origin;
        LONG expected;  // -1: refused, the position stays
    };
    // The steps build on each other, so their order matters. From 9, going back 10 would land at
    // -1 and is refused; from 0x7FFFFFFF, one more would not fit in a LONG and is refused too.
    // Past the end is allowed, before the start is not.
    const Step steps[] = {
        {4, SEEK_SET, 4},
        {2, SEEK_CUR, 6},
        {-1, SEEK_END, 9},
        {-10, SEEK_CUR, -1},
        {-1, SEEK_SET, -1},
        {0, 3, -1},
        {0x7FFFFFFF, SEEK_SET, 0x7FFFFFFF},
        {1, SEEK_CUR, -1},
        {0, SEEK_END, 10},
    };
    LONG position = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.offset << " from " << s.origin);
        EXPECT_EQ(mmioSeek(image.Handle(), s.offset, s.origin), s.expected);
        // A refused seek returns -1 but keeps the last good position, which the next SEEK_CUR step
        // then counts from.
        position = s.expected < 0 ? position : s.expected;
        EXPECT_EQ(Tell(image.Handle()), position);
    }
}

INSTANTIATE_TEST_SUITE_P(Procedures, EveryProcedure,
                         testing::Values(Procedure::kNamedFile, Procedure::kMemory,
                                         Procedure::kDescriptor),
                         [](const testing::TestParamInfo<Procedure>& p) {
                             return ProcedureName(p.param);
                         });

TEST(MmioDescend, RefusesBadArguments) {
    OpenImage image(Procedure::kMemory, Wave());
    MMCKINFO chunk{};
    // The two search flags exclude each other.
    EXPECT_EQ(mmioDescend(image.Handle(), &chunk, nullptr, MMIO_FINDRIFF | MMIO_FINDCHUNK),
              MMIOERR_BADFLAGS);
    EXPECT_EQ(mmioDescend(image.Handle(), nullptr, nullptr, 0), MMIOERR_INVALIDPARAM);
    MMCKINFO later{};
    // The parent's data starts at 20 but the position is 0, so the descend would begin outside its
    // parent.
    later.dwDataOffset = 20;
    later.cksize = 16;
    EXPECT_EQ(mmioDescend(image.Handle(), &chunk, &later, 0), MMIOERR_INVALIDPARAM);
    EXPECT_EQ(mmioDescend(nullptr, &chunk, nullptr, 0), MMIOERR_INVALIDHANDLE);
}

TEST(MmioDescend, ParentBoundsFromTheCallerAreCutToTheImage) {
    OpenImage image(Procedure::kMemory, Chunk("data", "abcd"));
    MMCKINFO parent{};
    parent.cksize = 0xFFFFFFFF;  // claims far more than the image holds
    // Start plus size goes beyond 32 bits here, and the position 0 lies before the start, so the
    // parent is refused.
    parent.dwDataOffset = 0xFFFFFFF0;
    MMCKINFO chunk{};
    chunk.ckid = kData;
    EXPECT_EQ(mmioDescend(image.Handle(), &chunk, &parent, MMIO_FINDCHUNK), MMIOERR_INVALIDPARAM);
    // Now the position is inside the parent. The claimed size is still far too large, yet the
    // search works within the 12 bytes the image has and finds "data".
    parent.dwDataOffset = 0;
    ASSERT_EQ(mmioDescend(image.Handle(), &chunk, &parent, MMIO_FINDCHUNK), 0u);
    EXPECT_EQ(chunk.cksize, 4u);
}

// Why an open fails, in wErrorRet and as a null handle.
TEST(MmioOpen, EachFailureHasItsOwnResult) {
    TempFile file(Wave());
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // A number that was a valid descriptor a moment ago and no longer is, for the closed
    // descriptor row.
    const int closedFd = dup(pipeEnds[0]);
    close(closedFd);
    char block[4] = {};

    struct Case {
        const char* what;
        const char* name;
        FOURCC procedure;
        char* buffer;
        DWORD size;
        DWORD descriptor;
        DWORD flags;
        UINT expected;
    };
    // Flags of 0 open for reading, as the memory rows show. An empty block is accepted as long as
    // its pointer is not null, and 0x80000000 is out of range because it turns negative as an int.
    const Case cases[] = {
        {"named file", file.Path(), 0, nullptr, 0, 0, MMIO_READ, 0},
        {"missing file", "/nonexistent/orvane.wav", 0, nullptr, 0, 0, 0, MMIOERR_FILENOTFOUND},
        {"folder", "/tmp", 0, nullptr, 0, 0, 0, MMIOERR_CANNOTOPEN},
        {"no name", nullptr, 0, nullptr, 0, 0, 0, MMIOERR_INVALIDPARAM},
        {"write access", file.Path(), 0, nullptr, 0, 0, 0x0001, MMIOERR_BADFLAGS},
        {"unknown procedure", nullptr, mmioFOURCC('Z', 'I', 'P', ' '), nullptr, 0, 0, 0,
         MMIOERR_UNKNOWNPROC},
        {"memory", nullptr, FOURCC_MEM, block, sizeof block, 0, 0, 0},
        {"memory, empty block", nullptr, FOURCC_MEM, block, 0, 0, 0, 0},
        {"memory, null block", nullptr, FOURCC_MEM, nullptr, 4, 0, 0, MMIOERR_INVALIDPARAM},
        {"closed descriptor", nullptr, FOURCC_DOS, nullptr, 0, static_cast<DWORD>(closedFd), 0,
         MMIOERR_BADFILEHANDLE},
        {"descriptor out of range", nullptr, FOURCC_DOS, nullptr, 0, 0x80000000u, 0,
         MMIOERR_BADFILEHANDLE},
        {"pipe", nullptr, FOURCC_DOS, nullptr, 0, static_cast<DWORD>(pipeEnds[0]), 0,
         MMIOERR_CANNOTSEEK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MMIOINFO info{};
        // Neither success nor any expected error, so the check below also proves that mmioOpen
        // writes the field when it succeeds.
        info.wErrorRet = 12345;
        info.fccIOProc = c.procedure;
        info.pchBuffer = c.buffer;
        info.cchBuffer = c.size;
        info.adwInfo[0] = c.descriptor;
        const HMMIO handle = mmioOpen(c.name, &info, c.flags);
        EXPECT_EQ(info.wErrorRet, c.expected);
        EXPECT_EQ(handle == nullptr, c.expected != 0);
        if (handle != nullptr) {
            // Closing before the next row also gives back any descriptor the handle held, which
            // could otherwise have taken the number in closedFd and made that row's descriptor
            // valid.
            EXPECT_EQ(mmioClose(handle, 0), 0u);
        }
    }
    // Without an MMIOINFO there is nowhere to put an error code, so the null handle is the whole
    // answer.
    EXPECT_EQ(mmioOpen(nullptr, nullptr, 0), nullptr);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

TEST(MmioClose, HandlesAreGoneAfterCloseAndNeverReused) {
    TempFile file(Wave());
    const HMMIO first = mmioOpen(file.Path(), nullptr, MMIO_READ);
    ASSERT_NE(first, nullptr);
    // A refused close must have no effect, which the one-byte read after it confirms.
    EXPECT_EQ(mmioClose(first, 0x8000), MMIOERR_BADFLAGS);  // refused: still open
    char byte;
    EXPECT_EQ(mmioRead(first, &byte, 1), 1);
    EXPECT_EQ(mmioClose(first, 0), 0u);

    const HMMIO second = mmioOpen(file.Path(), nullptr, MMIO_READ);
    ASSERT_NE(second, nullptr);
    // The second handle differs from the first although the first is already closed, so a stale
    // handle cannot reach a file opened later.
    EXPECT_NE(second, first);
    EXPECT_EQ(mmioClose(first, 0), MMIOERR_INVALIDHANDLE);
    // Calls that return a LONG report a dead handle as -1, while close and descend return
    // MMIOERR_INVALIDHANDLE.
    EXPECT_EQ(mmioRead(first, &byte, 1), -1);
    EXPECT_EQ(mmioSeek(first, 0, SEEK_SET), -1);
    MMCKINFO chunk{};
    EXPECT_EQ(mmioDescend(first, &chunk, nullptr, 0), MMIOERR_INVALIDHANDLE);
    EXPECT_EQ(mmioClose(second, 0), 0u);
}

// The "DOS " procedure over a descriptor positioned inside a larger file.
class DosProcedure : public testing::Test {
  protected:
    static constexpr off_t kImageStart = 100;

    // Builds 100 filler bytes, the 1044-byte image and 8 bytes of "trailing", 1152 in all, so a
    // wrong start or end shows up as foreign bytes. If the open fails, the fatal assertion keeps
    // the test body from running.
    void SetUp() override {
        contents_ = Bytes(kImageStart, 'x') + Wave() + "trailing";
        file_ = std::make_unique<TempFile>(contents_);
        fd_ = open(file_->Path(), O_RDONLY);
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override {
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    // The image starts wherever the descriptor stands at the moment of mmioOpen, so the seek has
    // to come first. A length of 0 means up to the end of the file.
    HMMIO OpenAt(off_t start, DWORD length) {
        lseek(fd_, start, SEEK_SET);
        MMIOINFO info{};
        info.fccIOProc = FOURCC_DOS;
        info.adwInfo[0] = static_cast<DWORD>(fd_);
        info.cchBuffer = length;
        return mmioOpen(nullptr, &info, MMIO_READ | MMIO_DENYWRITE);
    }

    // F_GETFD changes nothing and fails with -1 on a number that is not open, which makes it a
    // plain test for an open descriptor.
    bool DescriptorOpen() const { return fcntl(fd_, F_GETFD) != -1; }

    Bytes contents_;
    // Kept for the whole test because its destructor removes the file.
    std::unique_ptr<TempFile> file_;
    // -1 means there is nothing for TearDown to close.
    int fd_ = -1;
};

TEST_F(DosProcedure, OffsetsCountFromTheDescriptorsPositionAndItNeverMoves) {
    const HMMIO file = OpenAt(kImageStart, static_cast<DWORD>(Wave().size()));
    ASSERT_NE(file, nullptr);
    MMCKINFO parent{};
    parent.fccType = kWave;
    ASSERT_EQ(mmioDescend(file, &parent, nullptr, MMIO_FINDRIFF), 0u);
    EXPECT_EQ(parent.dwDataOffset, 8u);
    MMCKINFO data{};
    data.ckid = kData;
    ASSERT_EQ(mmioDescend(file, &data, &parent, MMIO_FINDCHUNK), 0u);
    EXPECT_EQ(data.dwDataOffset, kDataOffset);
    // The end is the length given at open, 1044, and not the end of the file, 8 bytes later.
    EXPECT_EQ(mmioSeek(file, 0, SEEK_END), static_cast<LONG>(Wave().size()));
    // The handle keeps a position of its own; the descends and the seek to the end have not moved
    // the descriptor from 100.
    EXPECT_EQ(lseek(fd_, 0, SEEK_CUR), kImageStart);
    // MMIO_FHOPEN ends the handle but leaves the descriptor to its owner, here TearDown.
    EXPECT_EQ(mmioClose(file, MMIO_FHOPEN), 0u);
    EXPECT_TRUE(DescriptorOpen());
}

TEST_F(DosProcedure, TheImageEndsAtItsLengthOrAtTheEndOfTheFile) {
    const LONG fileSize = static_cast<LONG>(contents_.size());
    const LONG start = static_cast<LONG>(kImageStart);
    struct Case {
        off_t start;
        DWORD length;
        LONG imageSize;
    };
    // The file has 1152 bytes, so from 100 the rest is 1052. A start beyond the end is no error:
    // lseek allows it, and the open gives an image of size 0.
    const Case cases[] = {
        {kImageStart, 10, 10},
        {kImageStart, 0, fileSize - start},           // 0: to the end of the file
        {kImageStart, 0xFFFFFFFF, fileSize - start},  // past the end: cut there
        {fileSize - 3, 1000, 3},
        {fileSize + 50, 10, 0},  // starts past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " length " << c.length);
        const HMMIO file = OpenAt(c.start, c.length);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(mmioSeek(file, 0, SEEK_END), c.imageSize);
        // Larger than the whole file, so each read asks for more than the image holds and has to
        // be cut to imageSize.
        std::vector<char> all(contents_.size() + 100);
        ASSERT_EQ(mmioSeek(file, 0, SEEK_SET), 0);
        ASSERT_EQ(mmioRead(file, all.data(), static_cast<LONG>(all.size())), c.imageSize);
        // The last row starts at 1202, where substr would throw on a 1152-byte string.
        if (c.imageSize > 0) {
            EXPECT_EQ(Bytes(all.data(), c.imageSize), contents_.substr(c.start, c.imageSize));
        }
        // The descriptor has to stay open, since the next row positions and opens it again.
        EXPECT_EQ(mmioClose(file, MMIO_FHOPEN), 0u);
    }
}

TEST_F(DosProcedure, CloseTakesTheDescriptorUnlessTold) {
    const HMMIO file = OpenAt(0, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(mmioClose(file, 0), 0u);
    EXPECT_FALSE(DescriptorOpen());
    // The close above already took the descriptor. Without this, TearDown would close the same
    // number again, which by then could belong to another file.
    fd_ = -1;
}

}  // namespace
