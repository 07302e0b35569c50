// The file calls: seeking, closing and duplicating descriptors, and a stream's descriptor.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "orvane/platform/files.h"

namespace {

// Gives each test an open temporary file of ten digits, reached both as a stream and as its
// descriptor. The tests move, copy and close descriptors through the platform calls and check the
// outcome with the POSIX ones. Each digit equals its offset, so a byte read tells the position it
// came from.
class FileCalls : public testing::Test {
  protected:
    void SetUp() override {
        stream_ = tmpfile();
        ASSERT_NE(stream_, nullptr);
        ASSERT_EQ(fwrite("0123456789", 1, 10, stream_), 10u);
        // Without the flush the digits could still sit in the stream's buffer, and the descriptor
        // would see an empty file.
        ASSERT_EQ(fflush(stream_), 0);
        fd_ = fileno(stream_);
    }
    void TearDown() override { fclose(stream_); }

    FILE* stream_ = nullptr;
    int fd_ = -1;
};

TEST_F(FileCalls, LlseekMovesFromEachOriginAndRefusesTheRest) {
    struct Step {
        LONG offset;
        int origin;
        LONG expected;
    };
    // The steps build on each other: 5 from the start, then 3 on, gives 8. Origin 3 must be
    // refused by _llseek itself, since Linux's lseek knows it as SEEK_DATA.
    const Step steps[] = {
        {5, SEEK_SET, 5},
        {3, SEEK_CUR, 8},
        {-2, SEEK_END, 8},
        {0, SEEK_END, 10},
        {-1, SEEK_SET, HFILE_ERROR},
        {0, 3, HFILE_ERROR},
        {0x7FFFFFFF, SEEK_SET, 0x7FFFFFFF},
        {1, SEEK_CUR, HFILE_ERROR},  // past 2^31-1: refused, the offset stays
    };
    LONG position = 10;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.offset << " from " << s.origin);
        EXPECT_EQ(_llseek(fd_, s.offset, s.origin), s.expected);
        // A refused step must leave the offset where the last good one put it.
        position = s.expected == HFILE_ERROR ? position : s.expected;
        EXPECT_EQ(lseek(fd_, 0, SEEK_CUR), position);
    }
}

TEST_F(FileCalls, LlseekRefusesDescriptorsThatCannotSeek) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // A pipe's descriptor is open but has no offset to move.
    EXPECT_EQ(_llseek(ends[0], 0, SEEK_SET), HFILE_ERROR);
    EXPECT_EQ(_llseek(-1, 0, SEEK_SET), HFILE_ERROR);
    close(ends[0]);
    close(ends[1]);
}

TEST_F(FileCalls, DuplicateSharesTheOpenFileAndClosesOnItsOwn) {
    const HFILE duplicate = DosDuplicateHandle(StreamFileHandle(stream_));
    ASSERT_GE(duplicate, 1);
    EXPECT_NE(duplicate, fd_);
    EXPECT_EQ(_llseek(duplicate, 4, SEEK_SET), 4);
    EXPECT_EQ(lseek(fd_, 0, SEEK_CUR), 4);  // one open file, one offset
    char byte = 0;
    ASSERT_EQ(read(duplicate, &byte, 1), 1);
    EXPECT_EQ(byte, '4');
    EXPECT_EQ(_lclose(duplicate), 0);
    // The second close fails because the first one already gave the descriptor up.
    EXPECT_EQ(_lclose(duplicate), HFILE_ERROR);
    // Closing the duplicate leaves the original descriptor open.
    EXPECT_NE(fcntl(fd_, F_GETFD), -1);
}

TEST_F(FileCalls, DuplicateFailsBelowOneAndNeverGivesDescriptorZero) {
    EXPECT_EQ(DosDuplicateHandle(-1), HFILE_ERROR);
    // Standard input is kept under another number so that it can be put back below.
    const int savedInput = dup(0);
    close(0);  // descriptor 0 is now the lowest free one
    const HFILE duplicate = DosDuplicateHandle(fd_);
    // A plain dup would return the free descriptor 0 here.
    EXPECT_GE(duplicate, 1);
    _lclose(duplicate);
    dup2(savedInput, 0);
    close(savedInput);
}

TEST_F(FileCalls, StreamFileHandleIsTheStreamsDescriptor) {
    EXPECT_EQ(StreamFileHandle(stream_), fd_);
    EXPECT_EQ(StreamFileHandle(nullptr), HFILE_ERROR);
}

}  // namespace
