// The messenger through its exports in a freshly loaded library (each test is its own process).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "orvane/platform/clock.h"
#include "orvane/zmpost.h"

namespace {

std::vector<Message> gDelivered;

uint16_t Keep(Message* message) {
    gDelivered.push_back(*message);
    return 1;
}

TEST(ZmpostAbi, AFreshLibraryKnowsOnlyPortName) {
    EXPECT_STREQ(ZMNAMEGETSTRING(1), "PORTNAME");
    EXPECT_EQ(ZMNAMEGET("PORTNAME"), 1);
    EXPECT_EQ(ZMNAMEGET("SoundPort"), 2);
}

TEST(ZmpostAbi, BeforeInitialisationThePortsRefuse) {
    EXPECT_EQ(OVPORTATTACH(5, Keep), 0);
    EXPECT_EQ(OVPORTDETACH(5, Keep), 0);
    Message message;
    MessageInit(&message);
    EXPECT_EQ(OVPORTSEND(5, &message), 0);
    EXPECT_EQ(OVPORTFULL(), 0);
    EXPECT_EQ(OVPORTTIMESLIVER(), -1);
    EXPECT_EQ(OVPORTCLOSE(), 1);
}

TEST(ZmpostAbi, PostedMessagesArriveStampedWithThePortNameId) {
    PlatformUseVirtualClock(100);
    ASSERT_EQ(OVPORTINITIALIZE(), 1);
    const PortId port = ZMNAMEGET("HelloPort");
    ASSERT_EQ(OVPORTATTACH(port, Keep), 1);
    Message message;
    MessageInit(&message);
    MessageSetType(&message, 42);
    EXPECT_EQ(OVPORTPOST(port, &message, 30), 1);
    EXPECT_EQ(message.time, 130u);
    PlatformAdvanceClock(30);
    OVPORTTIMESLICE();
    ASSERT_EQ(gDelivered.size(), 1u);
    EXPECT_EQ(gDelivered[0].type, 42);
    EXPECT_EQ(gDelivered[0].time, 130u);
    EXPECT_EQ(MessageGetShort(&gDelivered[0], 1), port);
    EXPECT_EQ(OVPORTCLOSE(), 1);
}

// Leaves everything in place: the exit handler must release it (LeakSanitizer checks). The
// assertions make sure the library really holds all of it, so the leak check has work to do.
TEST(ZmpostAbi, AHostThatNeverClosesLeaksNothing) {
    ASSERT_EQ(OVPORTINITIALIZE(), 1);
    ASSERT_EQ(OVPORTATTACHLOCK(7, Keep), 1);
    for (PortId port = 1; port < 20; ++port) {
        ASSERT_EQ(OVPORTATTACH(port, Keep), 1) << port;
    }
    Message message;
    MessageInit(&message);
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(OVPORTPOST(3, &message, i % 2 == 0 ? 0 : 1000), 1) << i;
    }
    EXPECT_NE(ZMNAMEGET("a name that stays"), 0);
}

}  // namespace
