// StringPool: first-fit packing, chunk boundaries, refusals and emptying.
#include "messenger/names/string_pool.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zm {
namespace {

// Checks where the pool puts each text by finding the returned pointer again in the chain of
// chunks. A table gives exact places for small cases, and a long random run compares the pool with
// a plain first-fit model. Both rest on chunks keeping their chain order and stored texts never
// moving. The remaining tests cover lengths the pool refuses and the state Empty leaves behind.
constexpr uint16_t kChunk = StringPool::kChunkCapacity;

// Where a stored text lies: the chunk's position in the chain and the offset inside it.
struct Place {
    int chunk;
    int offset;
    // Compares both members, which EXPECT_EQ needs for whole places.
    bool operator==(const Place&) const = default;
};

// Walks the chain and compares against the used part of each chunk, not its capacity, so a pointer
// into the free tail is not found. A pointer outside every chunk gives {-1, -1}.
Place PlaceOf(const StringPool& pool, const char* text) {
    int index = 0;
    for (const PoolChunk* chunk = &pool.first(); chunk != nullptr; chunk = chunk->next, ++index) {
        if (text >= chunk->storage && text < chunk->storage + chunk->used) {
            return {index, static_cast<int>(text - chunk->storage)};
        }
    }
    return {-1, -1};
}

struct PackingCase {
    const char* what;
    std::vector<uint16_t> lengths;
    std::vector<Place> places;
    // Bytes of all chunks together, counting their unused room.
    uint32_t allocation;
};

const PackingCase kPackingCases[] = {
    {"exact fit stays", {2000, 48}, {{0, 0}, {0, 2000}}, kChunk},
    {"one byte longer opens a chunk", {2000, 49}, {{0, 0}, {1, 0}}, 2 * kChunk},
    {"early room is reused", {2000, 49, 48}, {{0, 0}, {1, 0}, {0, 2000}}, 2 * kChunk},
    {"whole chunks", {kChunk, kChunk, 1}, {{0, 0}, {1, 0}, {2, 0}}, 3 * kChunk},
    {"exact fit in a later chunk",
     {kChunk, 100, 1948, 1},
     {{0, 0}, {1, 0}, {1, 100}, {2, 0}},
     3 * kChunk},
};

TEST(StringPool, PutsEachTextIntoTheFirstChunkWithRoom) {
    for (const PackingCase& c : kPackingCases) {
        SCOPED_TRACE(c.what);
        StringPool pool;
        std::vector<std::string> texts;
        std::vector<const char*> stored;
        for (size_t i = 0; i < c.lengths.size(); ++i) {
            // Each text repeats a letter of its own, so a later append that wrote over it would
            // show in the check below.
            texts.emplace_back(c.lengths[i], static_cast<char>('a' + i));
            stored.push_back(pool.Append(texts.back().data(), c.lengths[i]));
            ASSERT_NE(stored.back(), nullptr) << "text " << i;
            EXPECT_EQ(PlaceOf(pool, stored.back()), c.places[i]) << "text " << i;
        }
        EXPECT_EQ(pool.Allocation(), c.allocation);
        // Texts never move: every copy still holds its bytes after the later appends.
        for (size_t i = 0; i < texts.size(); ++i) {
            // Stored texts have no terminator, so the length has to be given.
            EXPECT_EQ(std::string(stored[i], c.lengths[i]), texts[i]) << "text " << i;
        }
    }
}

// Many chunks: every text still goes into the first chunk in chain order with room.
TEST(StringPool, FirstFitHoldsOverManyChunks) {
    StringPool pool;
    std::vector<uint16_t> room;  // of each chunk, in chain order
    std::mt19937 random(7);
    std::uniform_int_distribution<int> length(1, 700);
    // One text serves all lengths, since Append takes only the first n bytes of it.
    const std::string text(kChunk, 't');
    for (int i = 0; i < 5000; ++i) {
        const auto n = static_cast<uint16_t>(length(random));
        size_t expected = 0;
        // A text of exactly the remaining size still fits; only less room sends the search to the
        // next chunk.
        while (expected < room.size() && room[expected] < n) {
            ++expected;
        }
        if (expected == room.size()) {
            room.push_back(kChunk);
        }
        room[expected] = static_cast<uint16_t>(room[expected] - n);
        const char* stored = pool.Append(text.data(), n);
        ASSERT_NE(stored, nullptr);
        ASSERT_EQ(PlaceOf(pool, stored).chunk, static_cast<int>(expected)) << "text " << i;
    }
    EXPECT_EQ(pool.Allocation(), room.size() * kChunk);
}

TEST(StringPool, RefusesEmptyAndOversizedTextsWithoutChange) {
    StringPool pool;
    const std::string longest(kChunk + 1, 'x');
    EXPECT_EQ(pool.Append("abc", 0), nullptr);
    EXPECT_EQ(pool.Append(longest.data(), kChunk + 1), nullptr);
    // The largest length a uint16_t holds; adding it to a used count in 16 bits would wrap round.
    // The text is far shorter, so the refusal has to come before any copying.
    EXPECT_EQ(pool.Append(longest.data(), UINT16_MAX), nullptr);
    EXPECT_EQ(pool.first().used, 0);
    EXPECT_EQ(pool.first().next, nullptr);
    EXPECT_EQ(pool.Allocation(), kChunk);
}

TEST(StringPool, EmptyKeepsOnlyTheFirstChunk) {
    StringPool pool;
    const std::string text(1500, 'y');
    // One text leaves 2048 - 1500 = 548 bytes, too few for the next, so each of the five opens its
    // own chunk.
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(pool.Append(text.data(), 1500), nullptr);
    }
    ASSERT_EQ(pool.Allocation(), 5u * kChunk);
    const char* firstStorage = pool.first().storage;
    pool.Empty();
    EXPECT_EQ(pool.Allocation(), kChunk);
    EXPECT_EQ(pool.first().used, 0);
    // The first chunk keeps its storage, and the next text starts again at its first byte.
    EXPECT_EQ(pool.first().storage, firstStorage);
    EXPECT_EQ(pool.Append(text.data(), 1500), firstStorage);
}

}  // namespace
}  // namespace zm
