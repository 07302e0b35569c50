// PropertyStore: once-only creation of basedict, Get, Put, the refusal message and release.
#include "property/property_store_probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "orvane/platform/farptr.h"
#include "orvane/platform/messagebox.h"
#include "property/cell_operations.h"
#include "tests/messenger/property/mapped_cells.h"

namespace zm {
namespace {

using test::Cell;
using test::IntegerCell;
using test::SelectorsTaken;

// Checks PropertyStore through Put and Get and through what a user would see on refusal. A message
// box handler, installed before each test and removed after it, records the boxes in gShown
// instead of showing them. The store is given NameOf to turn a key's id into the text for the
// message. Where the inner dictionary matters, the probe yields the far pointer of its cell, which
// is then read with MapSL and the cell operations.
struct Shown {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

std::vector<Shown> gShown;

// Copies both strings, since the record outlives the call, and answers IDOK as if the box had been
// dismissed.
int Capture(HWND owner, const char* text, const char* caption, UINT type) {
    gShown.push_back({owner, text, caption, type});
    return IDOK;
}

constexpr NameId kNamedKey = 7;
constexpr NameId kLongNamedKey = 8;

const char* NameOf(NameId id) {
    // Static, so the pointer handed out stays valid after the return; 300 characters are more than
    // the message can hold.
    static const std::string kLong(300, 'x');
    switch (id) {
        case kNamedKey:
            return "Volume";
        case kLongNamedKey:
            return kLong.c_str();
        default:
            return "";
    }
}

// Keys carry their NameId in the low 16 bits; the high bits are the caller's.
ObjectCell Key(NameId id, uint8_t flags = 0) {
    // NameId 7 becomes the value 0x00010007, so finding the name works only if the upper half is
    // dropped.
    return Cell(kCellTypeInteger, 1, 0x00010000u | id, flags);
}

bool SameBytes(const ObjectCell& a, const ObjectCell& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class PropertyStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gShown.clear();
        PlatformSetMessageBoxHandler(Capture);
    }
    void TearDown() override { PlatformSetMessageBoxHandler(nullptr); }

    // Fills basedict with keys 1000, 1001, ... until it holds the capacity.
    void Fill() {
        for (int i = 0; i < PropertyStore::kCapacity; ++i) {
            ASSERT_EQ(store_.Put(Key(static_cast<NameId>(1000 + i)), IntegerCell(i)), 1);
        }
    }

    PropertyStore store_{NameOf};
};

TEST_F(PropertyStoreTest, FirstPutCreatesBaseDictionaryAndGetFindsEqualKeys) {
    EXPECT_EQ(store_.Get(Key(kNamedKey)), nullptr);
    EXPECT_EQ(zm::PropertyStoreProbe::BaseDictionary(store_), 0u);

    const ObjectCell value = Cell(kCellTypeString, 3, 0x12340000, 0x5A);
    ASSERT_EQ(store_.Put(Key(kNamedKey, 0x01), value), 1);
    // One cell is 8 bytes; its value is in turn the far pointer of the storage, which must resolve
    // for 2 * kCapacity + 1 cells.
    const auto* cell =
        static_cast<const ObjectCell*>(MapSL(zm::PropertyStoreProbe::BaseDictionary(store_), 8));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->type, kCellTypeDictionary);
    EXPECT_EQ(cell->count, PropertyStore::kCapacity);
    EXPECT_NE(MapSL(cell->value, (2 * PropertyStore::kCapacity + 1) * 8), nullptr);
    EXPECT_EQ(cells::EntryCount(zm::PropertyStoreProbe::BaseDictionary(store_)), 1);

    const ObjectCell* found = store_.Get(Key(kNamedKey, 0xFF));
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(SameBytes(*found, value));
    EXPECT_EQ(store_.Get(Cell(kCellTypeString, 1, Key(kNamedKey).value)), nullptr);
    EXPECT_TRUE(gShown.empty());
}

TEST_F(PropertyStoreTest, SecondPutReplacesTheValueTheEarlierPointerShows) {
    ASSERT_EQ(store_.Put(Key(kNamedKey), IntegerCell(1)), 1);
    // Kept across the second Put: the pointer stays good because the value is replaced in its
    // cell.
    const ObjectCell* found = store_.Get(Key(kNamedKey));
    ASSERT_EQ(store_.Put(Key(kNamedKey), IntegerCell(2)), 1);
    EXPECT_EQ(store_.Get(Key(kNamedKey)), found);
    EXPECT_TRUE(SameBytes(*found, IntegerCell(2)));
    EXPECT_EQ(cells::EntryCount(zm::PropertyStoreProbe::BaseDictionary(store_)), 1);
}

TEST_F(PropertyStoreTest, NewKeyWhenFullIsRefusedWithTheKeysName) {
    Fill();
    ASSERT_NE(store_.Get(Key(1000)), nullptr);

    EXPECT_EQ(store_.Put(Key(kNamedKey), IntegerCell(-1)), 0);
    ASSERT_EQ(gShown.size(), 1u);
    EXPECT_EQ(gShown[0].owner, nullptr);
    EXPECT_EQ(gShown[0].text, "Failed to Put Volume into basedict.");
    EXPECT_EQ(gShown[0].caption, "PSPut");
    EXPECT_EQ(gShown[0].type, MB_OK);
    EXPECT_EQ(store_.Get(Key(kNamedKey)), nullptr);
    EXPECT_EQ(cells::EntryCount(zm::PropertyStoreProbe::BaseDictionary(store_)),
              PropertyStore::kCapacity);

    // 1449 is among the filled keys (1000 + 449), so this replaces a value, needs no free entry
    // and brings up no second box.
    EXPECT_EQ(store_.Put(Key(1449), IntegerCell(-2)), 1);
    EXPECT_TRUE(SameBytes(*store_.Get(Key(1449)), IntegerCell(-2)));
    EXPECT_EQ(gShown.size(), 1u);
}

TEST_F(PropertyStoreTest, RefusalTextNamesUnknownKeysEmptyAndCutsLongNames) {
    Fill();
    ASSERT_EQ(store_.Put(Key(60000), IntegerCell(0)), 0);
    ASSERT_EQ(store_.Put(Key(kLongNamedKey), IntegerCell(0)), 0);
    ASSERT_EQ(gShown.size(), 2u);
    EXPECT_EQ(gShown[0].text, "Failed to Put  into basedict.");
    // The message is cut at 127 characters. The 14 of "Failed to Put " leave room for 113 of the
    // 300, and the ending is lost.
    EXPECT_EQ(gShown[1].text, "Failed to Put " + std::string(127 - 14, 'x'));
}

TEST_F(PropertyStoreTest, FailedCreationRefusesEveryPutForGood) {
    // No selector at all, or one for the storage but none for basedict's own cell.
    for (size_t spare : {0, 1}) {
        SCOPED_TRACE(spare);
        // A new store for each round, because a failed creation is final.
        PropertyStore store{NameOf};
        gShown.clear();
        {
            SelectorsTaken taken(spare);
            EXPECT_EQ(store.Put(Key(kNamedKey), IntegerCell(1)), 0);
        }
        // The selectors are free again here, so creation could succeed; the refusal shows that it
        // is not tried a second time.
        EXPECT_EQ(store.Put(Key(kNamedKey), IntegerCell(1)), 0);
        EXPECT_EQ(store.Get(Key(kNamedKey)), nullptr);
        EXPECT_EQ(zm::PropertyStoreProbe::BaseDictionary(store), 0u);
        ASSERT_EQ(gShown.size(), 2u);
        EXPECT_EQ(gShown[1].text, "Failed to Put Volume into basedict.");
    }
}

TEST_F(PropertyStoreTest, DestroyingTheStoreUnmapsBaseDictionary) {
    FarPointer cell = 0;
    FarPointer storage = 0;
    {
        PropertyStore store{NameOf};
        ASSERT_EQ(store.Put(Key(kNamedKey), IntegerCell(1)), 1);
        // Both far pointers are read while the store lives; the one of the storage is found in the
        // cell, which is unmapped afterwards.
        cell = zm::PropertyStoreProbe::BaseDictionary(store);
        storage = static_cast<const ObjectCell*>(MapSL(cell, 8))->value;
    }
    EXPECT_EQ(MapSL(cell, 0), nullptr);
    EXPECT_EQ(MapSL(storage, 0), nullptr);
}

}  // namespace
}  // namespace zm
