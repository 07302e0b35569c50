/* File calls: seeking and closing descriptors, duplicating them, and a stream's descriptor. */
#ifndef ORVANE_PLATFORM_FILES_H
#define ORVANE_PLATFORM_FILES_H

#include <stdio.h> /* FILE, SEEK_SET, SEEK_CUR, SEEK_END */

#include "orvane/platform/types.h"

/* A low-level file handle: a POSIX descriptor. */
typedef int HFILE;
#define HFILE_ERROR (-1)

ORVANE_BEGIN_C

/* Moves file's offset to offset from origin (SEEK_SET, SEEK_CUR, SEEK_END). Gives the new
 * offset, or HFILE_ERROR for a bad descriptor or origin, a descriptor that cannot seek, or a
 * result outside 0 .. 2^31-1 (the offset is then left where it was). */
OVPLATFORM_API LONG _llseek(HFILE file, LONG offset, int origin);

/* Closes file. Gives 0, or HFILE_ERROR when it was not open. */
OVPLATFORM_API HFILE _lclose(HFILE file);

/* Stand-in for the DOS duplicate-handle service: a new descriptor for the same open file,
 * sharing its offset. Gives HFILE_ERROR (below 1) when file is not open or no descriptor is
 * free. */
OVPLATFORM_API HFILE DosDuplicateHandle(HFILE file);

/* The low-level handle of an open stream; HFILE_ERROR for a null stream. */
OVPLATFORM_API HFILE StreamFileHandle(FILE* stream);

ORVANE_END_C

#endif
