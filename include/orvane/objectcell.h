/* The ObjectCell: the property store's typed 8-byte value, laid out byte for byte.
 *
 * A cell holds a scalar or a 32-bit far pointer (see platform/farptr.h) to storage of its own
 * (an array of cells, a dictionary of key/value cells, a string of bytes) or to another cell.
 * The 8 bytes are little-endian with no gaps; a cell of all zero bytes is the empty cell.
 */
#ifndef ORVANE_OBJECTCELL_H
#define ORVANE_OBJECTCELL_H

#include <stddef.h>
#include <stdint.h>

#include "orvane/abi.h"

ORVANE_BEGIN_C

/* A cell's type byte; any code is accepted, the ones below have a meaning. */
typedef uint8_t CellType;

enum {
    kCellTypeEmpty = 0,      /* no storage */
    kCellTypeArray = 1,      /* value: far pointer to count cells */
    kCellTypeDictionary = 3, /* value: far pointer to 2 * count + 1 cells (header, pairs) */
    kCellTypeInteger = 6,    /* value: the signed 32-bit number */
    kCellTypeString = 13,    /* value: far pointer to count + 1 bytes */
    kCellTypeReference = 31  /* value: far pointer to the target cell */
};

enum { kObjectCellSize = 8 };

typedef struct ObjectCell {
    uint8_t flags;  /* copied with the cell; never set or read by the store, ignored by keys */
    CellType type;  /* a kCellType... code */
    int16_t count;  /* elements, capacity in entries, length in bytes; 1 for integers */
    uint32_t value; /* the integer, or a far pointer (0 is null) */
} ObjectCell;

ORVANE_STATIC_ASSERT(sizeof(ObjectCell) == kObjectCellSize, "ObjectCell is 8 bytes");
ORVANE_STATIC_ASSERT(offsetof(ObjectCell, flags) == 0, "ObjectCell.flags at 0");
ORVANE_STATIC_ASSERT(offsetof(ObjectCell, type) == 1, "ObjectCell.type at 1");
ORVANE_STATIC_ASSERT(offsetof(ObjectCell, count) == 2, "ObjectCell.count at 2");
ORVANE_STATIC_ASSERT(offsetof(ObjectCell, value) == 4, "ObjectCell.value at 4");

ORVANE_END_C

#endif
