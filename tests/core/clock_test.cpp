// The platform clock: real time moves forward, the virtual clock moves only when told.
#include <gtest/gtest.h>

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
