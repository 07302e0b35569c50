// Posting: the ring, delayed delivery with its tie rules, time slices and slivers, and what
// handlers may do during them.
#include "tests/messenger/ports/port_fixture.h"

namespace porttest {
namespace {

constexpr PortId kPort = 50;

class Posting : public PortsTest {
  protected:
    void SetUp() override {
        PortsTest::SetUp();
        ports.Initialize();
        ports.Attach(kPort, kHandler[0]);
    }
};

TEST_F(Posting, APostedMessageIsStampedWhenDelivered) {
    Post(kPort, 9);
    EXPECT_TRUE(gCalls.empty());
    PlatformAdvanceClock(5);
    ports.TimeSlice();
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].type, 9);
    EXPECT_EQ(gCalls[0].time, kStart + 5);
    EXPECT_EQ(gCalls[0].portField, kPort);
}

TEST_F(Posting, DelayedMessagesWaitUntilDue) {
    Post(kPort, 1, 500);
    Message stamped = Typed(2);
    EXPECT_EQ(ports.TimeStamp(&stamped, 500), kStart + 500);
    ports.Post(kPort, &stamped, 0);

    PlatformAdvanceClock(499);
    ports.TimeSlice();
    EXPECT_TRUE(gCalls.empty());
    PlatformAdvanceClock(1);  // due time equal to the slice's clock value is due
    ports.TimeSlice();
    EXPECT_EQ(DeliveredTypes(), (std::vector<uint16_t>{1, 2}));
}

// Times compare as plain unsigned numbers: a message due just before the 32-bit clock wraps
// and not delivered by then waits until the clock comes round to its due time; a due time
// that itself wraps past 0 is at or below now, so the message goes with the next slice.
TEST_F(Posting, DueTimesDoNotFollowTheClockAcrossItsWrap) {
    constexpr uint32_t kBeforeWrap = 0xFFFFFFF0u;
    PlatformSetClock(kBeforeWrap);
    Post(kPort, 1, 10);        // due at 0xFFFFFFFA
    PlatformAdvanceClock(20);  // the clock wraps to 4
    ports.TimeSlice();
    EXPECT_TRUE(gCalls.empty());
    PlatformSetClock(0x7FFFFFFFu);
    ports.TimeSlice();
    EXPECT_TRUE(gCalls.empty());
    PlatformSetClock(kBeforeWrap + 10);  // round again
    ports.TimeSlice();
    EXPECT_EQ(DeliveredTypes(), std::vector<uint16_t>{1});

    gCalls.clear();
    PlatformSetClock(kBeforeWrap);
    Post(kPort, 2, 0xFFFFFFFFu);  // now + delay wraps to just before now
    ports.TimeSlice();
    EXPECT_EQ(DeliveredTypes(), std::vector<uint16_t>{2});
    EXPECT_EQ(gCalls[0].time, kBeforeWrap);
}

TEST_F(Posting, APastTimeNeverDelays) {
    Message message = Typed(3);
    message.time = kStart - 10;
    ports.Post(kPort, &message, 0);
    EXPECT_EQ(message.time, kStart);
    ports.TimeSlice();
    EXPECT_EQ(DeliveredTypes(), std::vector<uint16_t>{3});
}

TEST_F(Posting, AFullRingOverflowsIntoTheDelayedList) {
    for (uint16_t type = 1; type <= 33; ++type) {
        Post(kPort, type);
        EXPECT_EQ(ports.Full(), type >= 32 ? 1 : 0) << type;
    }
    EXPECT_FALSE(zm::PortSystemProbe::Delayed(ports).Empty());
    ports.TimeSlice();
    EXPECT_EQ(gCalls.size(), 32u);
    EXPECT_EQ(gCalls.back().type, 32);
    ports.TimeSlice();
    EXPECT_EQ(gCalls.size(), 33u);
    EXPECT_EQ(gCalls.back().type, 33);
}

TEST_F(Posting, DueTiesFollowTheirTwoRules) {
    // Into an empty list: the second of a time goes behind the first, a third between them.
    for (uint16_t type : {1, 2, 3}) {
        Post(kPort, type, 100);
    }
    PlatformAdvanceClock(100);
    ports.TimeSlice();
    EXPECT_EQ(DeliveredTypes(), (std::vector<uint16_t>{1, 3, 2}));

    // Behind the first entry, a new entry goes in front of those with its due time.
    gCalls.clear();
    Post(kPort, 10, 10);
    Post(kPort, 20, 20);
    Post(kPort, 21, 20);
    Post(kPort, 22, 20);
    PlatformAdvanceClock(20);
    ports.TimeSlice();
    EXPECT_EQ(DeliveredTypes(), (std::vector<uint16_t>{10, 22, 21, 20}));
}

TEST_F(Posting, HandlersPostingDuringASliceWaitForTheNext) {
    gActions[0] = [&](Message* message) {
        if (message->type == 1) {
            Post(kPort, 2);
        }
        ports.TimeSlice();  // nested: does nothing
    };
    Post(kPort, 1);
    ports.TimeSlice();
    EXPECT_EQ(DeliveredTypes(), std::vector<uint16_t>{1});
    ports.TimeSlice();
    EXPECT_EQ(DeliveredTypes(), (std::vector<uint16_t>{1, 2}));
}

TEST_F(Posting, MessagesForAPortClosedMeanwhileAreDropped) {
    Post(kPort, 1);
    Post(kPort, 2, 50);
    ports.Detach(kPort, kHandler[0]);
    ports.Attach(kPort, kHandler[1]);  // opened again: still dropped
    PlatformAdvanceClock(50);
    ports.TimeSlice();
    ports.TimeSlice();
    EXPECT_TRUE(gCalls.empty());
    EXPECT_TRUE(zm::PortSystemProbe::Delayed(ports).Empty());
}

TEST_F(Posting, TimeSliverDeliversOneAtATime) {
    zm::PortSystem fresh{kPortName};
    EXPECT_EQ(fresh.TimeSliver(), -1);
    EXPECT_EQ(ports.TimeSliver(), 0);
    Post(kPort, 1);
    Post(kPort, 2);
    EXPECT_EQ(ports.TimeSliver(), 1);
    EXPECT_EQ(DeliveredTypes(), std::vector<uint16_t>{1});
    EXPECT_EQ(ports.TimeSliver(), 1);
    EXPECT_EQ(ports.TimeSliver(), 0);
}

TEST_F(Posting, ASliverFromAHandlerDoesNotRedeliverTheSameMessage) {
    gActions[0] = [&](Message*) { EXPECT_EQ(ports.TimeSliver(), 0); };
    Post(kPort, 1);
    Post(kPort, 2);
    EXPECT_EQ(ports.TimeSliver(), 1);
    EXPECT_EQ(DeliveredTypes(), std::vector<uint16_t>{1});
}

TEST_F(Posting, WithoutARingMessagesWaitInTheDelayedList) {
    ports.Close();
    EXPECT_EQ(ports.Full(), 0);
    Post(kPort, 1);
    Post(kPort, 2, 10);
    PlatformAdvanceClock(10);
    ports.TimeSlice();
    EXPECT_TRUE(gCalls.empty());
    ports.Initialize();
    ports.Attach(kPort, kHandler[0]);
    ports.TimeSlice();
    EXPECT_EQ(DeliveredTypes(), (std::vector<uint16_t>{1, 2}));
}

TEST_F(Posting, InitializeLosesTheRingButKeepsDelayedMessages) {
    Post(kPort, 1);
    Post(kPort, 2, 10);
    ports.Initialize();
    ports.Attach(kPort, kHandler[0]);
    PlatformAdvanceClock(10);
    ports.TimeSlice();
    EXPECT_EQ(DeliveredTypes(), std::vector<uint16_t>{2});
}

// A handler that discards the ring mid-slice: the rest of the ring is lost, the running
// delivery finishes on a ring that stays valid (ASan checks), nothing is delivered twice.
TEST_F(Posting, DiscardingTheRingDuringASliceIsSafe) {
    for (auto restart : {&zm::PortSystem::Initialize, &zm::PortSystem::Close}) {
        gCalls.clear();
        ports.Initialize();
        ports.Attach(kPort, kHandler[0]);
        gActions[0] = [&](Message* message) {
            if (message->type == 2) {
                (ports.*restart)();
                Post(kPort, 9);
            }
        };
        for (uint16_t type = 1; type <= 4; ++type) {
            Post(kPort, type);
        }
        ports.TimeSlice();
        EXPECT_EQ(DeliveredTypes(), (std::vector<uint16_t>{1, 2}));
        gActions = {};
        gCalls.clear();
        // The old ring's 3 and 4 are lost with it; the post made after the restart is
        // delivered once (after a close it waits until a ring exists again).
        if (restart == &zm::PortSystem::Close) {
            ports.Initialize();
        }
        ports.Attach(kPort, kHandler[0]);
        ports.TimeSlice();
        ports.TimeSlice();
        EXPECT_EQ(DeliveredTypes(), std::vector<uint16_t>{9});
    }
}

TEST_F(Posting, ASliceAtClockZeroDoesNotSpin) {
    PlatformSetClock(0);
    Post(kPort, 1, 20);
    ports.TimeSlice();
    EXPECT_TRUE(gCalls.empty());
    PlatformSetClock(20);
    ports.TimeSlice();
    EXPECT_EQ(DeliveredTypes(), std::vector<uint16_t>{1});
}

}  // namespace
}  // namespace porttest
