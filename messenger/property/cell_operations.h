// Object cells and their composite objects: creating arrays, dictionaries and strings, and the
// dictionary operations the property store is built on.
//
// Containers are named by far pointers to cells; every far pointer, the caller's included, is
// resolved through the selector table with the length it needs, so a bad one is refused, never
// followed. Keys and values are copied as 8-byte cells; nothing behind them is copied. The
// operations allocate nothing except Create, and release nothing except ReleaseStorage.
#ifndef ORVANE_MESSENGER_PROPERTY_CELL_OPERATIONS_H
#define ORVANE_MESSENGER_PROPERTY_CELL_OPERATIONS_H

#include <cstdint>

#include "orvane/message.h"
#include "orvane/objectcell.h"

namespace zm::cells {

// A storage block is at most 65,535 bytes, the reach of a far pointer's 16-bit offset.
constexpr uint32_t kMaxStorageBytes = 0xFFFF;
constexpr int16_t kMaxArrayCells = kMaxStorageBytes / kObjectCellSize;           // 8191
constexpr int16_t kMaxDictionaryEntries = (kMaxArrayCells - 1) / 2;              // 4095
constexpr int32_t kMaxStringBytes = static_cast<int32_t>(kMaxStorageBytes) - 1;  // 65,534
// References are followed at most this far. Real chains have one or two links; a longer one
// is taken to loop back on itself.
constexpr int kMaxReferenceChain = 64;

// Makes cell a new cell of type: all 8 bytes zero, then the type byte. Arrays and dictionaries
// get count = n and storage: the block handed in (its far pointer, which must cover n cells,
// or 2n + 1 for a dictionary), else a newly allocated and mapped block of empty cells. A
// dictionary's entry count starts at 0. Strings get count = n and a new block of n + 1 zero
// bytes; storage is ignored. Other types take neither n nor storage. Fails by leaving a null
// value (type and count set, nothing allocated or written): when n is negative or over the
// type's limit, when the storage handed in does not resolve to a block of that size, or when
// allocating or mapping fails. Gives cell.
ObjectCell& Create(CellType type, int16_t n, FarPointer storage, ObjectCell& cell);

// Number of entries in use in the dictionary at far, through one reference; never more than
// the capacity. 0 when the cell is not a dictionary or its storage does not resolve.
uint16_t EntryCount(FarPointer dictionary);

// Cell number (1, 3, 5, ...) of the key cell equal to key in dictionary, reached through one
// reference; keys are equal when type, count and value are (flags are ignored). 0 when absent,
// and when the cell is not a dictionary or its storage does not resolve.
uint16_t KeyCellNumber(FarPointer dictionary, ObjectCell key);

// Far pointer to the value cell stored for key in the dictionary reached from far through a
// chain of references. It stays valid while the storage lives. 0 when the key is absent, the
// cell reached is not a dictionary, its storage does not resolve, or the chain is too long.
FarPointer Lookup(FarPointer dictionary, ObjectCell key);

// Stores value for key in the dictionary reached from far through a chain of references: over
// the present key's value (the old cell is not released), else as a new entry at the end. 1
// when stored; 0, dictionary unchanged, when the key is new and the dictionary is full, the
// cell reached is not a dictionary, its storage does not resolve, or the chain is too long.
uint16_t Put(FarPointer dictionary, ObjectCell key, ObjectCell value);

// Releases storage that Create allocated for an array, dictionary or string cell: unmaps the
// far pointer, frees the block and leaves the value null. Only for such storage, and only for
// one of the cells that share it; does nothing to other cells or to a null value.
void ReleaseStorage(ObjectCell& cell);

}  // namespace zm::cells

#endif
