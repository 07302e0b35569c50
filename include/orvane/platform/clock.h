/* The millisecond clock, real or virtual. */
#ifndef ORVANE_PLATFORM_CLOCK_H
#define ORVANE_PLATFORM_CLOCK_H

#include "orvane/platform/types.h"

ORVANE_BEGIN_C

/* Milliseconds since the platform layer started, or the virtual clock's value when one is
 * installed; 32 bits, wrapping. Cannot fail. */
OVPLATFORM_API DWORD timeGetTime(void);

/* Installs the virtual clock at now: from here on timeGetTime() gives what the host sets. */
OVPLATFORM_API void PlatformUseVirtualClock(DWORD now);
/* Moves the virtual clock on by ms (wrapping); no effect while the real clock runs. */
OVPLATFORM_API void PlatformAdvanceClock(DWORD ms);
/* Sets the virtual clock to now; no effect while the real clock runs. */
OVPLATFORM_API void PlatformSetClock(DWORD now);
/* Goes back to the real clock. */
OVPLATFORM_API void PlatformUseRealClock(void);
/* 1 while the virtual clock is installed. */
OVPLATFORM_API BOOL PlatformClockIsVirtual(void);

ORVANE_END_C

#endif
