/* Far pointers: 32-bit addresses of native blocks, for records that hold addresses in 32 bits.
 *
 * A far pointer is a 16-bit selector and a 16-bit offset. Each selector maps one native block
 * with its length; resolving checks that the bytes asked for lie inside that block, so a bad
 * value in a record is refused, never followed. Selector 0 is never used: far pointer 0 is
 * null. Used from the host's thread only.
 */
#ifndef ORVANE_PLATFORM_FARPTR_H
#define ORVANE_PLATFORM_FARPTR_H

#include "orvane/message.h"
#include "orvane/platform/types.h"

ORVANE_BEGIN_C

/* Maps size bytes at block; gives a far pointer to its start, or 0 (nothing mapped) when block
 * is null, no selector is free, or the memory for a selector never used before cannot be had.
 * A freed selector is reused without memory. */
OVPLATFORM_API FarPointer MapLS(const void* block, uint32_t size);
/* Native address of far, or null when the selector is not mapped or the length bytes from far
 * would lie outside the block. */
OVPLATFORM_API void* MapSL(FarPointer far, uint32_t length);
/* Resolves a far pointer to a NUL-terminated string; null unless the NUL lies in the block. */
OVPLATFORM_API const char* MapSLString(FarPointer far);
/* Frees far's selector; unknown selectors are ignored. Needs no memory. */
OVPLATFORM_API void UnMapLS(FarPointer far);

ORVANE_END_C

#endif
