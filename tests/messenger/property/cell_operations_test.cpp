// Object cells: layout, Create, EntryCount, KeyCellNumber, Lookup, Put and storage release.
#include "property/cell_operations.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "orvane/platform/farptr.h"
#include "tests/messenger/property/mapped_cells.h"

namespace zm::cells {
namespace {

using test::Cell;
using test::IntegerCell;
using test::MappedCells;
using test::ReferenceTo;
using test::SelectorsTaken;

// Exercises the cell operations from outside, by far pointer: a test places cells in mapped
// blocks, calls the operation under test and compares the result byte for byte with the cell it
// expects. CellAt and StorageBytes copy what lies behind a far pointer so that it can be
// inspected. The fixture supplies a block of cells and remembers the dictionaries made by
// NewDictionary, whose storage TearDown releases. Tests that have Create allocate directly release
// that storage themselves.
bool SameBytes(const ObjectCell& a, const ObjectCell& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

ObjectCell CellAt(FarPointer far) {
    ObjectCell cell{};
    const void* at = MapSL(far, kObjectCellSize);
    if (at != nullptr) {
        std::memcpy(&cell, at, sizeof cell);
    }
    return cell;
}

// Bytes of storage behind a cell's far pointer, copied; empty when it does not resolve.
std::vector<unsigned char> StorageBytes(const ObjectCell& cell, uint32_t bytes) {
    const auto* at = static_cast<const unsigned char*>(MapSL(cell.value, bytes));
    return at == nullptr ? std::vector<unsigned char>{}
                         : std::vector<unsigned char>(at, at + bytes);
}

// Pins the size from both sides: MapSL must resolve the wanted length and refuse one byte more, as
// with 11 and 12 for a string of 10.
bool StorageSizeIs(const ObjectCell& cell, uint32_t bytes) {
    return MapSL(cell.value, bytes) != nullptr && MapSL(cell.value, bytes + 1) == nullptr;
}

TEST(ObjectCellLayout, FieldsLieLittleEndianInOrder) {
    // The eight bytes all differ, so swapped fields would show. Flags and type come first, then
    // the count 0x0201 as 01 02 and the value 0x06050403 as 03 04 05 06.
    const ObjectCell cell = Cell(kCellTypeString, 0x0201, 0x06050403, 0x7F);
    const std::array<unsigned char, 8> expected = {0x7F, 13, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    std::array<unsigned char, 8> bytes{};
    std::memcpy(bytes.data(), &cell, sizeof cell);
    EXPECT_EQ(bytes, expected);
}

// A cell in a mapped block of its own, so that operations can name it by far pointer; storage
// that Create allocated for it is released at the end.
class CellFixture : public ::testing::Test {
  protected:
    void TearDown() override {
        for (ObjectCell& cell : created_) {
            ReleaseStorage(cell);
        }
    }

    // Creates a dictionary of capacity n in slot and gives the far pointer of its cell.
    FarPointer NewDictionary(int16_t n, size_t slot = 0) {
        created_.push_back(Create(kCellTypeDictionary, n, 0, cells_[slot]));
        return cells_.Far(slot);
    }

    // Slots 0 to 7 are valid. Far(8) lies just past the mapped 64 bytes and serves as a pointer
    // that must be refused.
    MappedCells cells_{8};

  private:
    std::vector<ObjectCell> created_;
};

using CreateTest = CellFixture;

TEST_F(CreateTest, AllocatesEmptyStorageOfTheTypesSize) {
    struct Case {
        CellType type;
        int16_t n;
        uint32_t bytes;
    };
    // A dictionary of n takes 2n + 1 cells of 8 bytes, a header plus a key and a value per entry:
    // 450 gives 901 cells, and 0 still gives the header. An array takes n cells and a string n + 1
    // bytes. The array and dictionary limits both come to 8191 cells, 65528 bytes, just below 64
    // KiB.
    const Case cases[] = {
        {kCellTypeDictionary, 450, 901 * 8},
        {kCellTypeDictionary, 0, 8},
        {kCellTypeDictionary, kMaxDictionaryEntries, 8191 * 8},
        {kCellTypeArray, 5, 5 * 8},
        {kCellTypeArray, kMaxArrayCells, 8191 * 8},
        {kCellTypeString, 10, 11},
        {kCellTypeString, 0, 1},
        {kCellTypeString, INT16_MAX, 32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int{c.type} << " n " << c.n);
        ObjectCell cell = Cell(kCellTypeInteger, 9, 9, 0xFF);
        Create(c.type, c.n, 0, cell);
        EXPECT_EQ(cell.flags, 0);
        EXPECT_EQ(cell.type, c.type);
        EXPECT_EQ(cell.count, c.n);
        ASSERT_NE(cell.value, 0u);
        EXPECT_TRUE(StorageSizeIs(cell, c.bytes));
        EXPECT_EQ(StorageBytes(cell, c.bytes), std::vector<unsigned char>(c.bytes, 0));
        ReleaseStorage(cell);
        EXPECT_EQ(cell.value, 0u);
    }
}

TEST_F(CreateTest, ScalarTypesTakeNeitherCountNorStorage) {
    const CellType types[] = {kCellTypeEmpty, kCellTypeInteger, kCellTypeReference, 42};
    for (CellType type : types) {
        // The cell begins as a dictionary with a stale value, and a count and a resolvable storage
        // pointer are passed along. None of it may survive in a scalar.
        ObjectCell cell = Cell(kCellTypeDictionary, 3, 0x12345678, 0x55);
        Create(type, 7, cells_.Far(1), cell);
        EXPECT_TRUE(SameBytes(cell, Cell(type, 0, 0))) << int{type};
    }
}

TEST_F(CreateTest, RefusedSizesAllocateNothingAndLeaveANullValue) {
    struct Case {
        CellType type;
        int16_t n;
    };
    // One past the array limit is 8192 cells, a full 65536 bytes; one past the dictionary limit
    // needs 8193 cells. Type and count are written as requested even on refusal, so the null value
    // is what tells the caller.
    const Case cases[] = {
        {kCellTypeArray, -1},
        {kCellTypeArray, kMaxArrayCells + 1},
        {kCellTypeArray, INT16_MIN},
        {kCellTypeDictionary, -1},
        {kCellTypeDictionary, kMaxDictionaryEntries + 1},
        {kCellTypeString, -1},
    };
    for (const Case& c : cases) {
        ObjectCell cell{};
        Create(c.type, c.n, 0, cell);
        EXPECT_TRUE(SameBytes(cell, Cell(c.type, c.n, 0))) << int{c.type} << " " << c.n;
    }
}

TEST_F(CreateTest, StorageHandedInIsUsedAndOnlyTheHeaderWritten) {
    MappedCells storage(5);
    for (size_t i = 0; i < 5; ++i) {
        storage[i] = IntegerCell(static_cast<int32_t>(i + 100));
    }
    storage[0].flags = 0xAA;
    const std::vector<ObjectCell> before = storage.Cells();

    ObjectCell array{};
    Create(kCellTypeArray, 5, storage.Far(), array);
    EXPECT_EQ(array.value, storage.Far());
    EXPECT_EQ(std::memcmp(storage.Cells().data(), before.data(), 5 * 8), 0);

    ObjectCell dictionary{};
    Create(kCellTypeDictionary, 2, storage.Far(), dictionary);
    EXPECT_EQ(dictionary.value, storage.Far());
    // The entry count occupies the first two bytes of the header cell, where other cells have
    // flags and type. Create clears those two and leaves the remaining 6 bytes, and the entries
    // behind them, untouched.
    EXPECT_EQ(storage[0].flags, 0);
    EXPECT_EQ(storage[0].type, 0);
    EXPECT_EQ(std::memcmp(&storage[0].count, &before[0].count, 6), 0);
    EXPECT_EQ(std::memcmp(&storage[1], &before[1], 4 * 8), 0);

    ObjectCell text{};
    Create(kCellTypeString, 4, storage.Far(), text);
    // A string ignores the storage offered and gets 5 bytes of its own for 4 characters, hence the
    // release here. The array and the dictionary borrowed the test's block.
    EXPECT_NE(text.value, storage.Far());
    EXPECT_TRUE(StorageSizeIs(text, 5));
    ReleaseStorage(text);
}

TEST_F(CreateTest, StorageHandedInThatDoesNotResolveIsRefused) {
    MappedCells small(4);
    small[0] = IntegerCell(5);
    MappedCells unmapped(5);
    const FarPointer gone = unmapped.Far();
    UnMapLS(gone);
    struct Case {
        const char* what;
        CellType type;
        int16_t n;
        FarPointer storage;
    };
    // Four cells are 32 bytes. An array of 5 needs 40, a dictionary of 2 needs 5 cells as well,
    // and 4 cells starting at the second one run 8 bytes over the end. The last pointer has 0 in
    // its upper 16 bits, where a far pointer carries its selector.
    const Case cases[] = {
        {"array larger than block", kCellTypeArray, 5, small.Far()},
        {"dictionary larger than block", kCellTypeDictionary, 2, small.Far()},
        {"offset into block", kCellTypeArray, 4, small.Far(1)},
        {"unmapped selector", kCellTypeDictionary, 2, gone},
        {"not a far pointer", kCellTypeArray, 1, 0x0000FFF0},
    };
    for (const Case& c : cases) {
        ObjectCell cell{};
        Create(c.type, c.n, c.storage, cell);
        EXPECT_TRUE(SameBytes(cell, Cell(c.type, c.n, 0))) << c.what;
    }
    EXPECT_TRUE(SameBytes(small[0], IntegerCell(5)));
}

TEST_F(CreateTest, FailedMappingLeavesANullValueAndFreesTheBlock) {
    SelectorsTaken taken;
    const CellType types[] = {kCellTypeArray, kCellTypeDictionary, kCellTypeString};
    for (CellType type : types) {
        ObjectCell cell{};
        Create(type, 4, 0, cell);
        EXPECT_TRUE(SameBytes(cell, Cell(type, 4, 0))) << int{type};
    }
}

TEST_F(CreateTest, ReleaseUnmapsOwnedStorageAndIgnoresOtherCells) {
    ObjectCell array{};
    Create(kCellTypeArray, 3, 0, array);
    // Saved beforehand because ReleaseStorage sets the cell's value to 0. With length 0, MapSL
    // below tells whether the selector is still mapped.
    const FarPointer storage = array.value;
    ReleaseStorage(array);
    EXPECT_EQ(array.value, 0u);
    EXPECT_EQ(MapSL(storage, 0), nullptr);

    // Read as a far pointer, 0x10000 would be selector 1 with offset 0. ReleaseStorage must go by
    // the cell's type and leave the number alone.
    ObjectCell number = IntegerCell(0x10000);
    ReleaseStorage(number);
    EXPECT_TRUE(SameBytes(number, IntegerCell(0x10000)));
}

using DictionaryTest = CellFixture;

TEST_F(DictionaryTest, PutAppendsInOrderAndKeyCellNumberCountsKeyCells) {
    const FarPointer dictionary = NewDictionary(4);
    EXPECT_EQ(EntryCount(dictionary), 0);
    EXPECT_EQ(KeyCellNumber(dictionary, IntegerCell(1)), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Put(dictionary, IntegerCell(10 + i), IntegerCell(20 + i)), 1);
    }
    EXPECT_EQ(EntryCount(dictionary), 3);
    for (int i = 0; i < 3; ++i) {
        // Cell 0 is the header, so entry i has its key in cell 2i + 1 and its value in 2i + 2: the
        // third key is in cell 5. A result of 0 can therefore mean that the key is absent.
        EXPECT_EQ(KeyCellNumber(dictionary, IntegerCell(10 + i)), 2 * i + 1);
        EXPECT_TRUE(
            SameBytes(CellAt(Lookup(dictionary, IntegerCell(10 + i))), IntegerCell(20 + i)));
    }
    EXPECT_EQ(Lookup(dictionary, IntegerCell(13)), 0u);
}

TEST_F(DictionaryTest, KeysMatchOnTypeCountAndValueButNotFlags) {
    const FarPointer dictionary = NewDictionary(4);
    const ObjectCell key = Cell(kCellTypeString, 5, 0x00030000, 0x01);
    const ObjectCell value = Cell(kCellTypeInteger, 1, 77, 0xEE);
    ASSERT_EQ(Put(dictionary, key, value), 1);
    struct Case {
        const char* what;
        ObjectCell probe;
        bool found;
    };
    // Each probe after the first changes a single field of the key, so a failing case names the
    // field that was compared wrongly.
    const Case cases[] = {
        {"same", key, true},
        {"other flags", Cell(kCellTypeString, 5, 0x00030000, 0x80), true},
        {"other type", Cell(kCellTypeArray, 5, 0x00030000, 0x01), false},
        {"other count", Cell(kCellTypeString, 6, 0x00030000, 0x01), false},
        {"other value", Cell(kCellTypeString, 5, 0x00030001, 0x01), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KeyCellNumber(dictionary, c.probe), c.found ? 1 : 0);
        const FarPointer found = Lookup(dictionary, c.probe);
        EXPECT_EQ(found != 0, c.found);
        if (c.found) {
            EXPECT_TRUE(SameBytes(CellAt(found), value));  // flags travel with the value
        }
    }
}

TEST_F(DictionaryTest, PresentKeyIsReplacedInPlaceEvenWhenFull) {
    const FarPointer dictionary = NewDictionary(2);
    ASSERT_EQ(Put(dictionary, IntegerCell(1), IntegerCell(100)), 1);
    ASSERT_EQ(Put(dictionary, IntegerCell(2), IntegerCell(200)), 1);
    // The far pointer of the value cell. Getting the same one after the second Put of this key
    // shows that the value was overwritten where it lay, which takes no free entry.
    const FarPointer slot = Lookup(dictionary, IntegerCell(1));

    EXPECT_EQ(Put(dictionary, IntegerCell(1), IntegerCell(111)), 1);
    EXPECT_EQ(EntryCount(dictionary), 2);
    EXPECT_EQ(Lookup(dictionary, IntegerCell(1)), slot);
    EXPECT_TRUE(SameBytes(CellAt(slot), IntegerCell(111)));
}

TEST_F(DictionaryTest, NewKeyIsRefusedWhenFullAndNothingChanges) {
    const FarPointer dictionary = NewDictionary(3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Put(dictionary, IntegerCell(i), IntegerCell(i)), 1);
    }
    const std::vector<unsigned char> before = StorageBytes(cells_[0], 7 * 8);
    EXPECT_EQ(Put(dictionary, IntegerCell(3), IntegerCell(3)), 0);
    EXPECT_EQ(StorageBytes(cells_[0], 7 * 8), before);
    EXPECT_EQ(Lookup(dictionary, IntegerCell(3)), 0u);
}

TEST_F(DictionaryTest, ReferencesAreFollowedAsFarAsEachOperationGoes) {
    const FarPointer dictionary = NewDictionary(4);
    ASSERT_EQ(Put(dictionary, IntegerCell(1), IntegerCell(10)), 1);
    cells_[1] = ReferenceTo(dictionary);
    cells_[2] = ReferenceTo(cells_.Far(1));
    const FarPointer oneLevel = cells_.Far(1);
    const FarPointer twoLevels = cells_.Far(2);

    // EntryCount and KeyCellNumber follow one reference at most, while Lookup and Put follow a
    // chain of them. The second cell refers to a reference, so the first two find no dictionary
    // there.
    EXPECT_EQ(EntryCount(oneLevel), 1);
    EXPECT_EQ(KeyCellNumber(oneLevel, IntegerCell(1)), 1);
    EXPECT_EQ(EntryCount(twoLevels), 0);
    EXPECT_EQ(KeyCellNumber(twoLevels, IntegerCell(1)), 0);

    for (FarPointer chain : {oneLevel, twoLevels}) {
        EXPECT_EQ(Lookup(chain, IntegerCell(1)), Lookup(dictionary, IntegerCell(1)));
        // The chain's own far pointer serves as a new key, so both rounds append: 1 + 2 entries
        // make the 3 expected below.
        EXPECT_EQ(Put(chain, IntegerCell(static_cast<int32_t>(chain)), IntegerCell(5)), 1);
    }
    EXPECT_EQ(EntryCount(dictionary), 3);
}

TEST_F(DictionaryTest, LoopingReferencesAreTreatedAsNoDictionary) {
    // Cell 0 refers to itself, cells 1 and 2 to each other. Following them must end at a limit
    // rather than run forever.
    cells_[0] = ReferenceTo(cells_.Far(0));
    cells_[1] = ReferenceTo(cells_.Far(2));
    cells_[2] = ReferenceTo(cells_.Far(1));
    for (size_t start : {0, 1, 2}) {
        EXPECT_EQ(Lookup(cells_.Far(start), IntegerCell(1)), 0u);
        EXPECT_EQ(Put(cells_.Far(start), IntegerCell(1), IntegerCell(1)), 0);
        EXPECT_EQ(EntryCount(cells_.Far(start)), 0);
        EXPECT_EQ(KeyCellNumber(cells_.Far(start), IntegerCell(1)), 0);
    }
}

TEST_F(DictionaryTest, ChainsAreFollowedUpToTheLimit) {
    // From chain[k], 1 + kMaxReferenceChain - k references lead to the dictionary.
    MappedCells chain(kMaxReferenceChain + 1);
    const FarPointer dictionary = NewDictionary(1);
    chain[kMaxReferenceChain] = ReferenceTo(dictionary);
    for (int i = kMaxReferenceChain - 1; i >= 0; --i) {
        chain[i] = ReferenceTo(chain.Far(i + 1));
    }
    // Starting at chain[1] takes kMaxReferenceChain references, the longest walk that succeeds;
    // chain[0] takes one more. Since the key is stored first, the refusals from chain[0] can come
    // from the length alone: replacing a present key would work even in this full dictionary of 1.
    EXPECT_EQ(Put(chain.Far(1), IntegerCell(1), IntegerCell(2)), 1);
    EXPECT_EQ(Lookup(chain.Far(1), IntegerCell(1)), Lookup(dictionary, IntegerCell(1)));
    EXPECT_EQ(Lookup(chain.Far(0), IntegerCell(1)), 0u);
    EXPECT_EQ(Put(chain.Far(0), IntegerCell(1), IntegerCell(3)), 0);
}

TEST_F(DictionaryTest, CellsThatAreNoUsableDictionaryAreRefused) {
    MappedCells unmapped(1);
    const FarPointer gone = unmapped.Far();
    UnMapLS(gone);
    MappedCells shortStorage(4);  // 2 entries need 5 cells
    // Mapped as a whole, but 5 cells from offset 0xFFF8 reach past what a far pointer reaches.
    MappedCells large(kMaxArrayCells + 8);
    ObjectCell failed{};
    Create(kCellTypeDictionary, 4, 0, failed);
    ReleaseStorage(failed);  // as when creation failed: null storage
    // A real dictionary whose storage resolves, so the cases that borrow it are refused for their
    // type or capacity and not for a bad pointer.
    NewDictionary(2, 7);
    const FarPointer storage = cells_[7].value;
    struct Case {
        const char* what;
        ObjectCell cell;
    };
    const Case cases[] = {
        {"integer", IntegerCell(0)},
        {"array", Cell(kCellTypeArray, 5, storage)},
        {"unknown type", Cell(42, 2, storage)},
        {"null storage", failed},
        {"storage not mapped", Cell(kCellTypeDictionary, 2, gone)},
        {"storage too small", Cell(kCellTypeDictionary, 2, shortStorage.Far())},
        {"storage past the offsets", Cell(kCellTypeDictionary, 2, large.Far(kMaxArrayCells))},
        {"negative capacity", Cell(kCellTypeDictionary, -1, storage)},
        {"reference to nothing", ReferenceTo(gone)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cells_[1] = c.cell;
        EXPECT_EQ(Lookup(cells_.Far(1), IntegerCell(0)), 0u);
        EXPECT_EQ(Put(cells_.Far(1), IntegerCell(0), IntegerCell(0)), 0);
        EXPECT_EQ(EntryCount(cells_.Far(1)), 0);
    }
    EXPECT_EQ(EntryCount(cells_.Far(7)), 0);  // nothing reached the real storage
    for (FarPointer bad : {FarPointer{0}, gone, cells_.Far(8)}) {
        EXPECT_EQ(Lookup(bad, IntegerCell(0)), 0u);
        EXPECT_EQ(Put(bad, IntegerCell(0), IntegerCell(0)), 0);
        EXPECT_EQ(KeyCellNumber(bad, IntegerCell(0)), 0);
    }
}

TEST_F(DictionaryTest, HeaderCountBeyondCapacityUsesOnlyTheCapacity) {
    // Capacity 2 is 5 cells; the cells behind them are not part of the storage.
    for (uint16_t header : {uint16_t{3}, uint16_t{0xFFFF}}) {
        SCOPED_TRACE(header);
        // Seven cells exist but 5 are mapped, so a write past the capacity would land in cells 5
        // and 6, which the test can inspect.
        MappedCells storage(7, 5);
        std::memcpy(&storage[0], &header, sizeof header);
        storage[1] = IntegerCell(1);
        storage[3] = IntegerCell(2);
        storage[5] = IntegerCell(3);  // outside the storage: never a key
        cells_[1] = Cell(kCellTypeDictionary, 2, storage.Far());
        const FarPointer dictionary = cells_.Far(1);

        // Both header values are cut to 2. Otherwise a third entry's key would be looked for in
        // cell 2 * 2 + 1 = 5, and key 3 found there.
        EXPECT_EQ(EntryCount(dictionary), 2);
        EXPECT_EQ(KeyCellNumber(dictionary, IntegerCell(2)), 3);
        EXPECT_EQ(KeyCellNumber(dictionary, IntegerCell(3)), 0);
        EXPECT_EQ(Put(dictionary, IntegerCell(3), IntegerCell(9)), 0);
        EXPECT_EQ(Put(dictionary, IntegerCell(2), IntegerCell(9)), 1);
        EXPECT_TRUE(SameBytes(storage[4], IntegerCell(9)));
        EXPECT_TRUE(SameBytes(storage[6], ObjectCell{}));
    }
}

}  // namespace
}  // namespace zm::cells
