// The millisecond clock: steady time since the layer loaded, or a virtual clock set by a host.
#include "orvane/platform/clock.h"

#include <atomic>
#include <chrono>

namespace {

using Steady = std::chrono::steady_clock;

const Steady::time_point gStart = Steady::now();
std::atomic<bool> gVirtual{false};
std::atomic<DWORD> gVirtualNow{0};

}  // namespace

extern "C" {

DWORD timeGetTime(void) {
    if (gVirtual.load(std::memory_order_relaxed)) {
        return gVirtualNow.load(std::memory_order_relaxed);
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - gStart);
    return static_cast<DWORD>(elapsed.count());
}

void PlatformUseVirtualClock(DWORD now) {
    gVirtualNow.store(now, std::memory_order_relaxed);
    gVirtual.store(true, std::memory_order_relaxed);
}

void PlatformAdvanceClock(DWORD ms) {
    if (gVirtual.load(std::memory_order_relaxed)) {
        gVirtualNow.fetch_add(ms, std::memory_order_relaxed);
    }
}

void PlatformSetClock(DWORD now) {
    if (gVirtual.load(std::memory_order_relaxed)) {
        gVirtualNow.store(now, std::memory_order_relaxed);
    }
}

void PlatformUseRealClock(void) {
    gVirtual.store(false, std::memory_order_relaxed);
}

BOOL PlatformClockIsVirtual(void) {
    return gVirtual.load(std::memory_order_relaxed) ? TRUE : FALSE;
}

}  // extern "C"
