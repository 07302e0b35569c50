/* The capture wave device, for tests: records what is written and completes buffers on request.
 *
 * Select it with PlatformSelectWaveBackend("capture", NULL); every selection starts a fresh
 * record. Buffers stay in the device until the test completes them. Call from the host's
 * thread.
 */
#ifndef ORVANE_PLATFORM_WAVECAPTURE_H
#define ORVANE_PLATFORM_WAVECAPTURE_H

#include "orvane/platform/types.h"

ORVANE_BEGIN_C

typedef struct CaptureStats {
    UINT opens;  /* successful waveOutOpen calls (queries not counted) */
    UINT closes; /* successful waveOutClose calls */
    UINT resets; /* waveOutReset calls on the open device */
    UINT writes; /* successful waveOutWrite calls */
    UINT queued; /* buffers written and not yet returned */
    DWORD bytes; /* bytes recorded: every written buffer's contents at the time of writing (a
                  * buffer the record has no memory for is played but left out of it) */
    BOOL open;   /* TRUE while the device is open */
} CaptureStats;

/* Fills *stats; nothing happens when stats is null. */
OVPLATFORM_API void PlatformCaptureGetStats(CaptureStats* stats);
/* Copies up to size recorded bytes from offset into dest; gives the number copied (0 past the
 * end or for a null dest). */
OVPLATFORM_API DWORD PlatformCaptureCopy(DWORD offset, BYTE* dest, DWORD size);
/* Returns the count oldest queued buffers as the device does when they have played (WHDR_DONE,
 * MM_WOM_DONE posted); gives how many it returned, 0 when the device is not open. */
OVPLATFORM_API UINT PlatformCaptureComplete(UINT count);
/* Forgets the recorded bytes and zeroes the counters; the device's queue is untouched. */
OVPLATFORM_API void PlatformCaptureClear(void);

ORVANE_END_C

#endif
