/* Global and local memory: heap blocks behind handles, locked to get their address.
 *
 * Every block, fixed or moveable, is reached through its handle: lock it for the address,
 * unlock it when done. A handle is never reused while the process runs, and a handle that
 * names no live block of that heap (a freed one, one of the other heap, any made-up value) is
 * refused, never followed. Global and local handles are separate kinds: a local handle given
 * to a global call is refused. Safe to call from any thread.
 */
#ifndef ORVANE_PLATFORM_MEMORY_H
#define ORVANE_PLATFORM_MEMORY_H

#include "orvane/platform/types.h"

ORVANE_BEGIN_C

/* Allocation flags. Blocks never move, so fixed and moveable differ only in name; sharing
 * between tasks is the default on this platform, so GMEM_DDESHARE changes nothing. */
#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_DDESHARE 0x2000u
#define GMEM_SHARE GMEM_DDESHARE
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

#define LMEM_FIXED 0x0000u
#define LMEM_MOVEABLE 0x0002u
#define LMEM_ZEROINIT 0x0040u
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

/* ---- Global heap ------------------------------------------------------------------------ */

/* A new block of bytes bytes (0 allowed), zero-filled with GMEM_ZEROINIT, otherwise of
 * unspecified content. Null when the memory cannot be had or flags holds a bit other than
 * GMEM_MOVEABLE, GMEM_ZEROINIT and GMEM_DDESHARE. */
OVPLATFORM_API HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
/* Address of the block, lock count raised by one; null for a handle that names no block. */
OVPLATFORM_API void* GlobalLock(HGLOBAL block);
/* Lowers the lock count by one. TRUE while the block stays locked; FALSE when it is now
 * unlocked, was not locked, or the handle names no block. */
OVPLATFORM_API BOOL GlobalUnlock(HGLOBAL block);
/* Frees the block, locked or not. Null when freed; the handle itself when it names no block
 * (nothing is freed). */
OVPLATFORM_API HGLOBAL GlobalFree(HGLOBAL block);
/* Handle of the block that starts at address (as GlobalLock gave it); null for any other
 * address. */
OVPLATFORM_API HGLOBAL GlobalHandle(const void* address);
/* Bytes asked for when the block was allocated; 0 for a handle that names no block. */
OVPLATFORM_API DWORD GlobalSize(HGLOBAL block);

/* ---- Local heap: the same calls over a heap of its own ---------------------------------- */

/* As GlobalAlloc, with the LMEM_ flags (LMEM_MOVEABLE, LMEM_ZEROINIT). */
OVPLATFORM_API HLOCAL LocalAlloc(UINT flags, UINT bytes);
/* As GlobalLock. */
OVPLATFORM_API void* LocalLock(HLOCAL block);
/* As GlobalUnlock. */
OVPLATFORM_API BOOL LocalUnlock(HLOCAL block);
/* As GlobalFree. */
OVPLATFORM_API HLOCAL LocalFree(HLOCAL block);
/* As GlobalHandle. */
OVPLATFORM_API HLOCAL LocalHandle(const void* address);
/* As GlobalSize. */
OVPLATFORM_API UINT LocalSize(HLOCAL block);

ORVANE_END_C

#endif
