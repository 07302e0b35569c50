/* The platform layer: everything the libraries call in place of the old platform's services. */
#ifndef ORVANE_PLATFORM_H
#define ORVANE_PLATFORM_H

#include "orvane/platform/clock.h"
#include "orvane/platform/farptr.h"
#include "orvane/platform/files.h"
#include "orvane/platform/memory.h"
#include "orvane/platform/messagebox.h"
#include "orvane/platform/mmio.h"
#include "orvane/platform/module.h"
#include "orvane/platform/types.h"
#include "orvane/platform/wavecapture.h"
#include "orvane/platform/waveout.h"
#include "orvane/platform/window.h"

#endif
