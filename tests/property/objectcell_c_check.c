/* Compiles the public cell header as C: its layout checks must hold there too. */
#include "orvane/objectcell.h"

ORVANE_STATIC_ASSERT(kCellTypeReference == 31, "reference code");

int ObjectCellCompilesAsC(void) {
    ObjectCell cell = {0, kCellTypeInteger, 1, 42u};
    return (int)sizeof cell == kObjectCellSize;
}
