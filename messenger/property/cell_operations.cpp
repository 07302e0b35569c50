// Object cells: Create, the dictionary operations and storage release, all through far pointers.
#include "property/cell_operations.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "orvane/platform/farptr.h"

namespace zm::cells {
namespace {

constexpr uint32_t kCellSize = kObjectCellSize;
constexpr uint32_t kOffsetMask = 0xFFFF;     // a far pointer's offset part
constexpr uint32_t kSegmentBytes = 0x10000;  // bytes one selector's offsets reach
constexpr int kOneLevel = 1;

// Cells in storage may lie at any address a caller's far pointer names, so they are copied
// in and out as bytes rather than accessed in place.
ObjectCell LoadCell(const unsigned char* at) {
    ObjectCell cell;
    std::memcpy(&cell, at, sizeof cell);
    return cell;
}

void StoreCell(unsigned char* at, const ObjectCell& cell) {
    std::memcpy(at, &cell, sizeof cell);
}

bool LoadCellAt(FarPointer far, ObjectCell& cell) {
    const void* at = MapSL(far, kCellSize);
    if (at == nullptr) {
        return false;
    }
    cell = LoadCell(static_cast<const unsigned char*>(at));
    return true;
}

// The cell at far, or the cell its references lead to within hops steps. False when a far
// pointer does not resolve or the chain is longer.
bool ReachCell(FarPointer far, int hops, ObjectCell& cell) {
    if (!LoadCellAt(far, cell)) {
        return false;
    }
    for (int hop = 0; cell.type == kCellTypeReference; ++hop) {
        if (hop == hops || !LoadCellAt(cell.value, cell)) {
            return false;
        }
    }
    return true;
}

bool SameKey(const ObjectCell& a, const ObjectCell& b) {
    return a.type == b.type && a.count == b.count && a.value == b.value;
}

// The header's entry count lives in its first 16-bit word, where a cell has flags and type.
uint16_t ReadEntryCount(const unsigned char* header) {
    return static_cast<uint16_t>(header[0] | (header[1] << 8));
}

void WriteEntryCount(unsigned char* header, uint16_t entries) {
    header[0] = static_cast<unsigned char>(entries & 0xFF);
    header[1] = static_cast<unsigned char>(entries >> 8);
}

uint32_t DictionaryBytes(int16_t capacity) {
    return (2 * static_cast<uint32_t>(capacity) + 1) * kCellSize;
}

// A dictionary's resolved storage. Entries beyond the capacity are never used, whatever the
// header says, so no walk leaves the storage.
struct Dictionary {
    unsigned char* cells = nullptr;
    FarPointer far = 0;
    uint16_t capacity = 0;
    uint16_t entries = 0;

    unsigned char* Cell(uint32_t number) const { return cells + number * kCellSize; }

    uint16_t Find(const ObjectCell& key) const {
        for (uint16_t entry = 0; entry < entries; ++entry) {
            const uint16_t number = static_cast<uint16_t>(2 * entry + 1);
            if (SameKey(LoadCell(Cell(number)), key)) {
                return number;
            }
        }
        return 0;
    }
};

// Resolves the storage of a dictionary cell. False for another type, for null storage and for
// a far pointer that does not cover the whole storage within its selector's offsets.
bool OpenDictionary(const ObjectCell& cell, Dictionary& dictionary) {
    if (cell.type != kCellTypeDictionary || cell.value == 0) {
        return false;
    }
    const int16_t capacity = std::max<int16_t>(cell.count, 0);
    const uint32_t bytes = DictionaryBytes(capacity);
    if ((cell.value & kOffsetMask) + bytes > kSegmentBytes) {
        return false;
    }
    auto* cells = static_cast<unsigned char*>(MapSL(cell.value, bytes));
    if (cells == nullptr) {
        return false;
    }
    dictionary.cells = cells;
    dictionary.far = cell.value;
    dictionary.capacity = static_cast<uint16_t>(capacity);
    dictionary.entries = std::min<uint16_t>(ReadEntryCount(cells), dictionary.capacity);
    return true;
}

bool ReachDictionary(FarPointer far, int hops, Dictionary& dictionary) {
    ObjectCell cell;
    return ReachCell(far, hops, cell) && OpenDictionary(cell, dictionary);
}

int32_t MaxCount(CellType type) {
    switch (type) {
        case kCellTypeArray:
            return kMaxArrayCells;
        case kCellTypeDictionary:
            return kMaxDictionaryEntries;
        default:
            return kMaxStringBytes;
    }
}

// A new block of bytes, zero-filled and mapped; 0 when allocating or mapping fails.
FarPointer AllocateStorage(uint32_t bytes) {
    void* block = ::operator new(bytes, std::nothrow);
    if (block == nullptr) {
        return 0;
    }
    std::memset(block, 0, bytes);
    const FarPointer far = MapLS(block, bytes);
    if (far == 0) {
        ::operator delete(block);
    }
    return far;
}

// The storage handed in if it resolves to bytes within its selector's offsets, else 0.
FarPointer AdoptStorage(FarPointer storage, uint32_t bytes) {
    if ((storage & kOffsetMask) + bytes > kSegmentBytes || MapSL(storage, bytes) == nullptr) {
        return 0;
    }
    return storage;
}

}  // namespace

ObjectCell& Create(CellType type, int16_t n, FarPointer storage, ObjectCell& cell) {
    cell = ObjectCell{};
    cell.type = type;
    if (type != kCellTypeArray && type != kCellTypeDictionary && type != kCellTypeString) {
        return cell;
    }
    cell.count = n;
    if (n < 0 || n > MaxCount(type)) {
        return cell;
    }
    if (type == kCellTypeString) {
        cell.value = AllocateStorage(static_cast<uint32_t>(n) + 1);
        return cell;
    }
    const uint32_t bytes =
        type == kCellTypeArray ? static_cast<uint32_t>(n) * kCellSize : DictionaryBytes(n);
    cell.value = storage != 0 ? AdoptStorage(storage, bytes) : AllocateStorage(bytes);
    if (type == kCellTypeDictionary && cell.value != 0) {
        WriteEntryCount(static_cast<unsigned char*>(MapSL(cell.value, bytes)), 0);
    }
    return cell;
}

uint16_t EntryCount(FarPointer dictionary) {
    Dictionary opened;
    return ReachDictionary(dictionary, kOneLevel, opened) ? opened.entries : 0;
}

uint16_t KeyCellNumber(FarPointer dictionary, ObjectCell key) {
    Dictionary opened;
    return ReachDictionary(dictionary, kOneLevel, opened) ? opened.Find(key) : 0;
}

FarPointer Lookup(FarPointer dictionary, ObjectCell key) {
    Dictionary opened;
    if (!ReachDictionary(dictionary, kMaxReferenceChain, opened)) {
        return 0;
    }
    const uint16_t number = opened.Find(key);
    // OpenDictionary checked that the whole storage lies within the selector's offsets.
    return number == 0 ? 0 : opened.far + (number + 1u) * kCellSize;
}

uint16_t Put(FarPointer dictionary, ObjectCell key, ObjectCell value) {
    Dictionary opened;
    if (!ReachDictionary(dictionary, kMaxReferenceChain, opened)) {
        return 0;
    }
    const uint16_t number = opened.Find(key);
    if (number != 0) {
        StoreCell(opened.Cell(number + 1u), value);
        return 1;
    }
    if (opened.entries >= opened.capacity) {
        return 0;
    }
    StoreCell(opened.Cell(2u * opened.entries + 1), key);
    StoreCell(opened.Cell(2u * opened.entries + 2), value);
    WriteEntryCount(opened.cells, static_cast<uint16_t>(opened.entries + 1));
    return 1;
}

void ReleaseStorage(ObjectCell& cell) {
    const bool owns = cell.type == kCellTypeArray || cell.type == kCellTypeDictionary ||
                      cell.type == kCellTypeString;
    if (!owns || cell.value == 0 || (cell.value & kOffsetMask) != 0) {
        return;
    }
    void* block = MapSL(cell.value, 0);
    if (block == nullptr) {
        return;
    }
    UnMapLS(cell.value);
    ::operator delete(block);
    cell.value = 0;
}

}  // namespace zm::cells
