#include "play/indexed_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane::test {
namespace {

std::vector<size_t> Kept(const IndexedRecords<std::string>& records) {
    std::vector<size_t> kept;
    records.ForEach([&](size_t index, const std::string& record) {
        EXPECT_EQ(record, std::to_string(index));
        kept.push_back(index);
    });
    return kept;
}

// Numbers stay with their records whatever is dropped, from the front, the middle or the back,
// and dropping twice or dropping what never was changes nothing.
TEST(IndexedRecords, NumbersOutliveTheRecordsDroppedAroundThem) {
    const struct {
        std::vector<size_t> drops;
        std::vector<size_t> kept;
    } cases[] = {
        {{}, {0, 1, 2, 3, 4}},
        {{0}, {1, 2, 3, 4}},
        {{2}, {0, 1, 3, 4}},
        {{4}, {0, 1, 2, 3}},
        {{1, 0}, {2, 3, 4}},  // the front goes only once its hole is
                              // filled
        {{3, 3, 9}, {0, 1, 2, 4}},
        {{0, 1, 2, 3, 4}, {}},
    };
    for (const auto& c : cases) {
        IndexedRecords<std::string> records;
        for (size_t i = 0; i < 5; ++i) {
            ASSERT_EQ(records.Add(std::to_string(i)), i);
        }
        for (const size_t drop : c.drops) {
            records.Drop(drop);
        }
        EXPECT_EQ(Kept(records), c.kept);
        EXPECT_EQ(records.size(), c.kept.size());
        for (size_t i = 0; i < 6; ++i) {
            const bool kept = std::find(c.kept.begin(), c.kept.end(), i) != c.kept.end();
            EXPECT_EQ(records.Find(i) != nullptr, kept) << i;
            if (!kept) {
                EXPECT_THROW(records.at(i), std::out_of_range) << i;
            }
        }
        // Numbering goes on after the last ever added, not the last kept.
        EXPECT_EQ(records.Add("5"), 5u);
    }
}

TEST(IndexedRecords, DropIfAndFindNewest) {
    IndexedRecords<std::string> records;
    for (size_t i = 0; i < 8; ++i) {
        records.Add(std::to_string(i));
    }
    records.DropIf([](size_t index) { return index % 3 != 1; });
    EXPECT_EQ(Kept(records), (std::vector<size_t>{1, 4, 7}));
    EXPECT_EQ(records.FindNewest([](size_t index, const std::string&) { return index < 7; }),
              std::optional<size_t>(4));
    EXPECT_EQ(records.FindNewest([](size_t, const std::string& r) { return r == "0"; }),
              std::nullopt);
}

}  // namespace
}  // namespace orvane::test
