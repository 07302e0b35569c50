// The platform clock: real time moves forward, the virtual clock moves only when told.
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <thread>

#include "orvane/platform/clock.h"

TEST(Clock, RealTimeMovesForward) {
    const DWORD before = timeGetTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(timeGetTime() - before, 10u);
    EXPECT_EQ(PlatformClockIsVirtual(), FALSE);
    PlatformAdvanceClock(100000);  // no effect on the real clock
    EXPECT_LT(timeGetTime() - before, 100000u);
}

int64_t MonotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The real clock gives the whole milliseconds of CLOCK_MONOTONIC since one fixed start s. A
// reading r taken between the monotonic times a and b thus bounds s: b - r ms >= s > a -
// (r + 1) ms. Every reading, a stale one too, narrows these bounds; they must never cross.
// The readings run for 100 ms, well after the clock has measured its counter's rate.
TEST(Clock, RealTimeIsTheMillisecondOfTheMonotonicClock) {
    constexpr int64_t kNsPerMs = 1'000'000;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    int64_t lowest = std::numeric_limits<int64_t>::min();
    int64_t highest = std::numeric_limits<int64_t>::max();
    const int64_t end = MonotonicNs() + 100 * kNsPerMs;
    for (int64_t before = MonotonicNs(); before < end; before = MonotonicNs()) {
        const int64_t reading = timeGetTime();
        const int64_t after = MonotonicNs();
        highest = std::min(highest, after - reading * kNsPerMs);
        lowest = std::max(lowest, before - (reading + 1) * kNsPerMs + 1);
        ASSERT_LE(lowest, highest) << "reading " << reading;
    }
}

TEST(Clock, VirtualTimeIsSetAdvancedAndWraps) {
    PlatformUseVirtualClock(0xFFFFFFF0u);
    EXPECT_EQ(PlatformClockIsVirtual(), TRUE);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
    PlatformAdvanceClock(0x20);
    EXPECT_EQ(timeGetTime(), 0x10u);
    PlatformSetClock(77);
    EXPECT_EQ(timeGetTime(), 77u);
    PlatformUseRealClock();
    EXPECT_EQ(PlatformClockIsVirtual(), FALSE);
}
