// NameService: text results, fresh names, refusals and the statistics file.
#include "messenger/names/name_service.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zm {
namespace {

// A name of length bytes that differs from every other length.
std::string NameOfLength(size_t length) {
    // The first letter moves on with the length: length 3 gives "def" and length 4 gives "efgh",
    // so neighbouring lengths differ from their first byte on and not just at the end.
    std::string name(length, 'n');
    for (size_t i = 0; i < length; ++i) {
        name[i] = static_cast<char>('a' + (i + length) % 26);
    }
    return name;
}

TEST(NameService, GetStringCutsTextsTo127Bytes) {
    // The lengths sit on both sides of the cut at 127 bytes. They also include the empty name and
    // one that fills a whole 2048-byte chunk.
    const size_t lengths[] = {0, 1, 126, 127, 128, 129, 300, 2048};
    NameService names;
    for (size_t length : lengths) {
        const std::string name = NameOfLength(length);
        const NameId id = names.Get(name.c_str());
        // Id 0 means a refusal, so even the empty name has to get an id of its own.
        ASSERT_NE(id, 0) << length;
        // The result is copied into a std::string at once because the next GetString writes over
        // the same buffer. For names of up to 127 bytes substr returns the whole name.
        EXPECT_EQ(std::string(names.GetString(id)), name.substr(0, 127)) << length;
    }
}

// Texts that end at the last byte of a chunk, the first one and a later one: GetString copies
// in whole blocks and may read past a text's end, which must stay inside the pool's storage.
TEST(NameService, GetStringOfTextsThatEndAChunk) {
    NameService names;
    std::vector<std::pair<NameId, std::string>> enders;
    for (int chunk = 0; chunk < 2; ++chunk) {
        // The filler is 2043 bytes plus one digit, 2044 in all, and the four-byte ender brings the
        // chunk to exactly 2048. The digit keeps the names of the two rounds distinct.
        const std::string filler = NameOfLength(2048 - 5) + std::to_string(chunk);
        ASSERT_NE(names.Get(filler.c_str()), 0);
        const std::string ender = "end" + std::to_string(chunk);  // 4 bytes: the chunk is full
        enders.emplace_back(names.Get(ender.c_str()), ender);
    }
    // Exactly two chunks show that texts are stored without a terminator: with one, 2045 + 5 bytes
    // would not fit into 2048 and an ender would open another chunk.
    ASSERT_EQ(names.dictionary().pool().Allocation(), 2u * 2048);
    for (const auto& [id, text] : enders) {
        EXPECT_EQ(std::string(names.GetString(id)), text);
    }
}

TEST(NameService, GetStringOfAnUnknownIdIsEmptyInTheSameBuffer) {
    NameService names;
    const NameId id = names.Get("PORTNAME");
    char* buffer = names.GetString(id);
    EXPECT_STREQ(buffer, "PORTNAME");
    // The unknown id gives the same pointer back and empties the text behind it, so a pointer kept
    // from an earlier call shows whatever the latest call wrote.
    EXPECT_EQ(names.GetString(42), buffer);
    EXPECT_STREQ(buffer, "");
    // A null text gives 0 from both calls, even where Force was asked for id 3.
    EXPECT_EQ(names.Get(nullptr), 0);
    EXPECT_EQ(names.Force(nullptr, 3), 0);
}

struct CandidateCase {
    // Counted from a new FreshNames, not from the case before.
    uint32_t advances;
    const char* candidate;
};

TEST(FreshNames, CountsInHexadecimalUnderEachLeader) {
    // The cases must stay in ascending order, since one generator runs through them all. Each
    // leader covers 0xFFFA = 65530 numbers, 0 to fff9, so advance 65530 moves from "@fff9" to
    // "A0". The 26 leaders '@' to 'Y' give 1703780 candidates, the last of them reached after
    // 1703779 advances.
    const CandidateCase cases[] = {
        {0, "@0"},
        {9, "@9"},
        {10, "@a"},
        {15, "@f"},
        {16, "@10"},
        {255, "@ff"},
        {0xFFF9, "@fff9"},
        {0xFFFA, "A0"},
        {0xFFFB, "A1"},
        {2 * 0xFFFA, "B0"},
        {26u * 0xFFFA - 1, "Yfff9"},
    };
    FreshNames fresh;
    uint32_t done = 0;
    for (const CandidateCase& c : cases) {
        for (; done < c.advances; ++done) {
            fresh.Advance();
        }
        ASSERT_FALSE(fresh.Exhausted()) << c.candidate;
        char candidate[FreshNames::kCandidateSize];
        fresh.Candidate(candidate);
        EXPECT_STREQ(candidate, c.candidate);
    }
    // One step past "Yfff9" uses up the last leader.
    fresh.Advance();
    EXPECT_TRUE(fresh.Exhausted());
}

// Starts each test with one client name under id 1, so the first fresh name gets id 2 and the
// candidates begin at "@0".
class FreshNameService : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(names.Get("PORTNAME"), 1); }
    // Returning std::string copies the shared buffer, so the results of two calls can be compared.
    std::string Unique() { return names.GetString(names.GetUnique()); }
    NameService names;
};

TEST_F(FreshNameService, HandsOutTheSequenceInOrder) {
    EXPECT_EQ(names.GetUnique(), 2);
    EXPECT_STREQ(names.GetString(2), "@0");
    EXPECT_EQ(Unique(), "@1");
    // Uses up "@2" to "@9", so that the next name shows the step from 9 to a.
    for (int i = 2; i < 10; ++i) {
        Unique();
    }
    EXPECT_EQ(Unique(), "@a");
}

TEST_F(FreshNameService, SkipsCandidatesThatClientsRegistered) {
    // Both ways of registering must block a candidate: "@1" has an id the service chose, "@3" has
    // the forced id 900. The sequence passes over each of them without returning its id.
    names.Get("@1");
    names.Force("@3", 900);
    EXPECT_EQ(Unique(), "@0");
    EXPECT_EQ(Unique(), "@2");
    EXPECT_EQ(Unique(), "@4");
}

TEST_F(FreshNameService, StopsAtACandidateHoldingIdZero) {
    EXPECT_EQ(Unique(), "@0");
    // A registered name normally makes the search go on, but one that holds id 0 ends it with 0.
    // The second call gives 0 again, and "@2" is not tried.
    names.Force("@1", 0);
    EXPECT_EQ(names.GetUnique(), 0);
    EXPECT_EQ(names.GetUnique(), 0);
    EXPECT_EQ(names.dictionary().Find("@2"), nullptr);
    // PORTNAME, "@0" and the forced "@1".
    EXPECT_EQ(names.dictionary().total(), 3);
}

TEST_F(FreshNameService, RefusedCandidateGivesZeroAndRegistersNothing) {
    // The total goes into the name and grows with each round, so no name repeats. The lower-case
    // 'n' keeps these names apart from the candidates, whose leaders run from '@' to 'Y'.
    while (names.dictionary().total() < NameDictionary::kMaxNames) {
        // Appended, not "n" + ...: GCC 12 takes that operator+'s insert for an overlapping copy.
        const std::string name =
            std::string("n").append(std::to_string(names.dictionary().total()));
        // A refused name would leave the total as it is and the loop would never end, so the test
        // stops here.
        ASSERT_NE(names.Get(name.c_str()), 0);
    }
    EXPECT_EQ(names.GetUnique(), 0);
    EXPECT_EQ(names.GetUnique(), 0);
    EXPECT_EQ(names.dictionary().Find("@0"), nullptr);
    EXPECT_EQ(names.dictionary().Find("@1"), nullptr);
    // A full dictionary still finds the names it holds.
    EXPECT_EQ(names.Get("PORTNAME"), 1);
}

// The statistics file, split into lines at CR LF; a bare LF makes the read fail.
std::vector<std::string> ReadStats(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::string text = bytes.str();
    std::vector<std::string> lines;
    size_t start = 0;
    // Each round takes the text up to the next CR LF and moves on past both bytes.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
        if (lines.back().find('\n') != std::string::npos) {
            ADD_FAILURE() << "bare line feed in " << lines.back();
        }
    }
    // Equal only if the file ends with CR LF or is empty; a last line cut short leaves bytes
    // behind.
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

class NameStats : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the directory's name over the X's, so the pattern has to be a writable
        // array.
        char pattern[] = "/tmp/zmnames-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        path = dir + "/zmhash.dat";
    }
    void TearDown() override {
        // The file goes first because a directory can be removed only when it is empty. In tests
        // that wrote no file this call fails without effect.
        std::remove(path.c_str());
        std::remove(dir.c_str());
    }
    std::string dir;
    std::string path;
    NameService names;
};

TEST_F(NameStats, ListsTotalAllocationAndEveryBucket) {
    names.Get("PORTNAME");
    names.Get("abc");
    names.Get(NameOfLength(2047).c_str());  // too long for the room left: a second chunk
    // The first two names take 8 + 3 = 11 bytes and leave 2037, fewer than the 2047 of the third,
    // hence 4096 bytes of allocation.
    ASSERT_EQ(names.DumpStats(path.c_str()), 0);
    const std::vector<std::string> lines = ReadStats(path);
    // Two heading lines and one line for each of 3072 buckets, empty ones included.
    ASSERT_EQ(lines.size(), 3074u);
    EXPECT_EQ(lines[0], "total names: 3");
    EXPECT_EQ(lines[1], "string allocation: 4096");
    const uint16_t bucketOfLong = names.dictionary().BucketOf(NameOfLength(2047).c_str());
    for (uint16_t b = 0; b < NameService::kBucketCount; ++b) {
        // "abc" belongs in bucket 1851 and PORTNAME in 2803. Adding the comparisons keeps the
        // count right even if the long name shares a bucket with one of them.
        const int count = (b == 2803) + (b == 1851) + (b == bucketOfLong);
        EXPECT_EQ(lines[b + 2], "bucket " + std::to_string(b) + " " + std::to_string(count));
    }
}

// Many names of many lengths, repeats among them: the file is exactly what the plain rules
// give. The hash and the first-fit packing are computed here from their definitions.
TEST_F(NameStats, AtScaleTheFileIsExactlyWhatTheRulesGive) {
    std::mt19937 random(3072);
    std::uniform_int_distribution<int> length(0, 300);
    // Byte 0 is left out because it would end the C string early, and the service would see a
    // shorter name than the one recorded here.
    std::uniform_int_distribution<int> byte(1, 255);
    std::set<std::string> distinct;
    std::vector<uint16_t> room;  // of each pool chunk, in chain order
    std::vector<int> counts(NameService::kBucketCount, 0);
    auto expectRegistered = [&](const std::string& name) {
        // A repeated name changes neither the total, the buckets nor the pool.
        if (!distinct.insert(name).second) {
            return;
        }
        uint16_t h = 3;
        for (char c : name) {
            // Bytes from 0x80 up are sign-extended and so change the hash's upper half too: 0xE9
            // becomes 0xFFE9.
            const auto widened = static_cast<uint16_t>(static_cast<int8_t>(c));
            // Rotates the 16-bit hash left by two and mixes in the byte. For "abc" it goes 3, 109,
            // 470, 1851.
            h = static_cast<uint16_t>(((h << 2) | (h >> 14)) ^ widened);
        }
        ++counts[h % NameService::kBucketCount];
        // The empty name counts in bucket 3, the hash's start value, but takes no pool space.
        if (name.empty()) {
            return;
        }
        size_t chunk = 0;
        while (chunk < room.size() && room[chunk] < name.size()) {
            ++chunk;
        }
        if (chunk == room.size()) {
            room.push_back(2048);
        }
        room[chunk] = static_cast<uint16_t>(room[chunk] - name.size());
    };
    // The pool owns its first chunk from the start, before any text is stored.
    room.push_back(2048);
    std::vector<std::string> registered;
    for (int i = 0; i < 20000; ++i) {
        std::string name;
        // Every fifth round after the first registers an earlier name again.
        if (!registered.empty() && i % 5 == 0) {
            name = registered[random() % registered.size()];
        } else {
            name.resize(static_cast<size_t>(length(random)));
            for (char& c : name) {
                c = static_cast<char>(byte(random));
            }
        }
        ASSERT_NE(names.Get(name.c_str()), 0);
        expectRegistered(name);
        registered.push_back(name);
    }
    std::string expected = "total names: " + std::to_string(distinct.size()) +
                           "\r\nstring allocation: " + std::to_string(2048 * room.size()) + "\r\n";
    for (size_t b = 0; b < counts.size(); ++b) {
        expected += "bucket " + std::to_string(b) + " " + std::to_string(counts[b]) + "\r\n";
    }
    ASSERT_EQ(names.DumpStats(path.c_str()), 0);
    std::ifstream file(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(written, expected);
}

TEST_F(NameStats, TruncatesAnExistingFile) {
    // The temporary stream closes at the end of this statement, so the old content is in the file
    // before DumpStats opens it. Any of it left over would show as text after the last CR LF.
    std::ofstream(path) << std::string(100000, 'x');
    ASSERT_EQ(names.DumpStats(path.c_str()), 0);
    EXPECT_EQ(ReadStats(path).size(), 3074u);
}

TEST_F(NameStats, UnopenableFileGivesZeroAndWritesNothing) {
    const std::string missing = dir + "/no/such/dir/zmhash.dat";
    // Not being able to open the file gives 0, as a complete write does; -1 is kept for writes
    // that fail.
    EXPECT_EQ(names.DumpStats(missing.c_str()), 0);
    std::ifstream file(missing);
    EXPECT_FALSE(file.is_open());
}

TEST_F(NameStats, FailedWriteGivesMinusOne) {
    // On Linux /dev/full can be opened, but writing to it fails for lack of space, so this reaches
    // the write error and not the open error.
    EXPECT_EQ(names.DumpStats("/dev/full"), -1);
}

}  // namespace
}  // namespace zm
