// Sending, posting a due message into a ring with room, delivery from the ring, looking up a
// known name and the accessors allocate nothing; so do delayed and overflowing messages once
// their pool has grown.
#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "orvane/platform/clock.h"
#include "orvane/zmpost.h"

namespace {

uint16_t Ignore(Message*) {
    return 1;
}

long AllocationsDuring(void (*work)()) {
    const uint64_t before = orvane_testing::AllocationCount();
    work();
    return static_cast<long>(orvane_testing::AllocationCount() - before);
}

TEST(HotPaths, AllocateNothing) {
    OVPORTINITIALIZE();
    const PortId port = ZMNAMEGET("HotPort");
    OVPORTATTACH(port, Ignore);
    OVPORTATTACH(
        port, +[](Message*) -> uint16_t { return 0; });

    struct Case {
        const char* what;
        void (*work)();
    };
    static PortId sPort;
    sPort = port;
    const Case cases[] = {
        {"send",
         [] {
             Message message;
             MessageInit(&message);
             for (int i = 0; i < 100; ++i) {
                 OVPORTSEND(sPort, &message);
             }
         }},
        {"post and deliver",
         [] {
             Message message;
             MessageInit(&message);
             for (int round = 0; round < 10; ++round) {
                 for (int i = 0; i < 32; ++i) {
                     OVPORTPOST(sPort, &message, 0);
                 }
                 OVPORTTIMESLICE();
                 OVPORTPOST(sPort, &message, 0);
                 OVPORTTIMESLIVER();
             }
         }},
        {"known name",
         [] {
             for (int i = 0; i < 100; ++i) {
                 ZMNAMEGET("HotPort");
                 ZMNAMEGET("PORTNAME");
             }
         }},
        {"accessors",
         [] {
             Message message;
             MessageInit(&message);
             for (NameId key = 1; key <= 32; ++key) {
                 MessageSetLong(&message, key, key);
                 MessageGetLong(&message, key);
                 MessageHasField(&message, key);
             }
         }},
    };
    for (const Case& c : cases) {
        c.work();  // warm up
        EXPECT_EQ(AllocationsDuring(c.work), 0) << c.what;
    }
    // The counter sees the library's allocations: a delayed message costs one.
    EXPECT_GT(AllocationsDuring([] {
                  Message message;
                  MessageInit(&message);
                  OVPORTPOST(sPort, &message, 100000);
              }),
              0);
    OVPORTCLOSE();
}

}  // namespace

namespace {

// Delayed and overflowing messages take entries from a pool: once it has grown to what waits
// at most, posting and delivering them allocates nothing.
TEST(HotPaths, WaitingMessagesAllocateNothingOnceThePoolHasGrown) {
    PlatformUseVirtualClock(1000);
    OVPORTINITIALIZE();
    static PortId sPort;
    sPort = ZMNAMEGET("WaitingPort");
    OVPORTATTACH(sPort, Ignore);
    auto cycle = [] {
        Message message;
        MessageInit(&message);
        for (uint32_t i = 0; i < 500; ++i) {
            OVPORTPOST(sPort, &message, 1 + i % 7);  // many equal due times
        }
        for (int i = 0; i < 100; ++i) {
            OVPORTPOST(sPort, &message, 0);  // past the ring's room
        }
        PlatformAdvanceClock(10);
        while (OVPORTTIMESLIVER() > 0) {
        }
    };
    cycle();  // the pool and the heap grow here
    EXPECT_EQ(AllocationsDuring(cycle), 0);
    OVPORTCLOSE();
    PlatformUseRealClock();
}

}  // namespace
