// Whether a delivered record's field directory holds together, checked before the spy reads
// any field so that a corrupt record is shown as such and read no further.
#ifndef ORVANE_SPY_RECORD_CHECK_H
#define ORVANE_SPY_RECORD_CHECK_H

#include "orvane/message.h"

namespace orvane::spy {

// False when the record is what the accessors can have written: endOfData inside the data
// area, every used entry's value inside the written part of it with the width its type records
// (2 bytes for a short, 4 otherwise), no key twice. True otherwise. Cannot fail.
bool IsMalformed(const Message& record);

}  // namespace orvane::spy

#endif
