// The ZMNAME... exports of a freshly loaded libzmpost.so (each test runs in its own process).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "orvane/zmpost.h"

namespace {

// Pins down how the name exports hand out ids: a new name takes the next id, a known name keeps
// its own, and a refused name takes none. The literal ids hold because PORTNAME is the sole name
// when a test begins, so registering another name early in a test shifts those that follow. The
// last test compares the statistics file byte for byte.
TEST(NamesExports, StartUpRegisteredPortnameAsId1) {
    EXPECT_STREQ(ZMNAMEGETSTRING(1), "PORTNAME");
    EXPECT_EQ(ZMNAMEGET("PORTNAME"), 1);
    EXPECT_EQ(ZMNAMEGET("first"), 2);
    EXPECT_EQ(ZMNAMEGET("first"), 2);
    EXPECT_STREQ(ZMNAMEGETSTRING(2), "first");
}

TEST(NamesExports, FirstFreshNameIsAt0WithId2) {
    EXPECT_EQ(ZMNAMEGETUNIQUE(), 2);
    EXPECT_STREQ(ZMNAMEGETSTRING(2), "@0");
    EXPECT_EQ(ZMNAMEGETUNIQUE(), 3);
    EXPECT_STREQ(ZMNAMEGETSTRING(3), "@1");
}

TEST(NamesExports, NullNamesAndUnknownIdsAreRefused) {
    EXPECT_EQ(ZMNAMEGET(nullptr), 0);
    EXPECT_EQ(ZMNAMEFORCE(nullptr, 5), 0);
    EXPECT_STREQ(ZMNAMEGETSTRING(5), "");
    EXPECT_STREQ(ZMNAMEGETSTRING(0), "");
}

TEST(NamesExports, OversizedNamesAreRefusedWithoutTakingAnId) {
    const std::string tooLong(2049, 'x');
    const std::string longest(2048, 'x');
    EXPECT_EQ(ZMNAMEGET(tooLong.c_str()), 0);
    EXPECT_EQ(ZMNAMEFORCE(tooLong.c_str(), 9), 0);
    // Id 2 is still free here, which shows that neither refusal above used one up.
    EXPECT_EQ(ZMNAMEGET(longest.c_str()), 2);
    EXPECT_EQ(std::string(ZMNAMEGETSTRING(2)), longest.substr(0, 127));
}

// With "PORTNAME" and two more names (total 3), a name forced to id 5 and the next name from
// ZMNAMEGET share id 5; "\xE9" lies in bucket 997, "abc" in bucket 1851.
struct SharedIdCase {
    const char* label;
    const char* forced;
    const char* got;
};

// GoogleTest finds this by argument lookup and prints the label in place of the struct's raw
// bytes.
void PrintTo(const SharedIdCase& c, std::ostream* out) {
    *out << c.label;
}

class NamesSharedId : public testing::TestWithParam<SharedIdCase> {};

TEST_P(NamesSharedId, StringOfTheIdIsTheNameInTheLowerBucket) {
    ASSERT_EQ(ZMNAMEGET("two"), 2);
    ASSERT_EQ(ZMNAMEGET("three"), 3);
    // The forced name is the fourth, so the next new name gets 4 + 1 = 5, the id just forced, and
    // the one after it gets 6.
    EXPECT_EQ(ZMNAMEFORCE(GetParam().forced, 5), 5);
    EXPECT_EQ(ZMNAMEGET(GetParam().got), 5);
    EXPECT_STREQ(ZMNAMEGETSTRING(5), "\xE9");
    EXPECT_EQ(ZMNAMEGET("six"), 6);
}

INSTANTIATE_TEST_SUITE_P(Orders, NamesSharedId,
                         testing::Values(SharedIdCase{"ForcedHigher", "abc", "\xE9"},
                                         SharedIdCase{"ForcedLower", "\xE9", "abc"}),
                         [](const testing::TestParamInfo<SharedIdCase>& param) {
                             return std::string(param.param.label);
                         });

TEST(NamesExports, DumpStatsOfAFreshLibrary) {
    char dir[] = "/tmp/zmexports-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // The export takes no path and writes into the current directory, so the test moves to a
    // private one first.
    ASSERT_EQ(chdir(dir), 0);
    ASSERT_EQ(ZMNAMEDUMPSTATS(), 0);

    std::ifstream file("zmhash.dat", std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    std::string expected = "total names: 1\r\nstring allocation: 2048\r\n";
    for (int b = 0; b < 3072; ++b) {
        expected += "bucket " + std::to_string(b) + (b == 2803 ? " 1\r\n" : " 0\r\n");
    }
    EXPECT_EQ(bytes.str(), expected);

    // The file goes first, since a directory must be empty to be removed.
    std::remove("zmhash.dat");
    std::remove(dir);
}

}  // namespace
