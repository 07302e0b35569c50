// Initialise, close and the lock table of persistent attachments.
#include "tests/messenger/ports/port_fixture.h"

namespace porttest {
namespace {

// Checks which attachments outlive Close and Initialize. AttachLock only records a port and
// handler in a lock table; Initialize builds a new port table and attaches what is recorded there,
// while attachments made by Attach alone are gone. Where delivery matters, a test changes the
// locks, calls Initialize, sends one message and compares the handlers called. The last two tests
// cover Close and TimeSlice without a port table.
constexpr PortId kPort = 60;

class Lifecycle : public PortsTest {
  protected:
    // Clears the record first, so the result holds the handlers of this send alone, in call order;
    // Send runs them before it returns.
    std::vector<int> SendAndCollect(PortId port = kPort) {
        gCalls.clear();
        Message message = Typed(1);
        ports.Send(port, &message);
        return CalledHandlers();
    }
};

TEST_F(Lifecycle, LockedAttachmentsSurviveReinitialisation) {
    ports.Initialize();
    ports.AttachLock(kPort, kHandler[1]);
    ports.Attach(kPort, kHandler[1]);
    ports.Attach(kPort, kHandler[2]);
    EXPECT_EQ(SendAndCollect(), (std::vector<int>{1, 2}));
    EXPECT_EQ(ports.Close(), 1);
    EXPECT_EQ(ports.Initialize(), 1);
    // Handler 2 had no lock, so it went with the old table.
    EXPECT_EQ(SendAndCollect(), std::vector<int>{1});

    ports.Detach(kPort, kHandler[1]);  // only the attachment: the lock stays
    EXPECT_TRUE(SendAndCollect().empty());
    ports.Initialize();
    EXPECT_EQ(SendAndCollect(), std::vector<int>{1});
}

TEST_F(Lifecycle, LocksApplyInTableOrder) {
    for (int h : {3, 0, 2}) {
        ASSERT_EQ(ports.AttachLock(kPort, kHandler[h]), 1);
    }
    ports.Initialize();
    EXPECT_EQ(SendAndCollect(), (std::vector<int>{3, 0, 2}));
}

TEST_F(Lifecycle, LockTableRefusals) {
    EXPECT_EQ(ports.AttachLock(0, kHandler[0]), 0);
    EXPECT_EQ(ports.DetachLock(0, kHandler[0]), 0);
    EXPECT_EQ(ports.DetachLock(kPort, kHandler[0]), 0);

    // A null handler is stored but leaves the entry free: all 32 real locks still fit.
    EXPECT_EQ(ports.AttachLock(kPort, nullptr), 1);
    for (PortId port = 1; port <= 32; ++port) {
        ASSERT_EQ(ports.AttachLock(port, kHandler[port % kHandlers]), 1) << port;
    }
    // Ports 1 to 32 hold one lock each, so a 33rd finds no free entry.
    EXPECT_EQ(ports.AttachLock(99, kHandler[0]), 0);
}

TEST_F(Lifecycle, ALockTakenTwiceNeedsTwoRemovals) {
    ports.AttachLock(kPort, kHandler[4]);
    ports.AttachLock(kPort, kHandler[4]);
    EXPECT_EQ(ports.DetachLock(kPort, kHandler[4]), 1);
    // One of the two entries is left, which is enough for Initialize to attach handler 4 again.
    ports.Initialize();
    EXPECT_EQ(SendAndCollect(), std::vector<int>{4});
    EXPECT_EQ(ports.DetachLock(kPort, kHandler[4]), 1);
    EXPECT_EQ(ports.DetachLock(kPort, kHandler[4]), 0);
    ports.Initialize();
    EXPECT_TRUE(SendAndCollect().empty());
}

TEST_F(Lifecycle, CloseWithoutATableChangesNothing) {
    EXPECT_EQ(ports.Close(), 1);
    EXPECT_EQ(ports.Close(), 1);
    EXPECT_EQ(zm::PortSystemProbe::Table(ports), nullptr);
    EXPECT_EQ(ports.TimeSliver(), -1);
}

TEST_F(Lifecycle, ASliceBeforeInitialisationOnlyWorksOffDeferredLists) {
    ports.Initialize();
    ports.Attach(kPort, kHandler[0]);
    // Closing from inside the send leaves the running handler list on the deferred list, which
    // gives the slice below something to release.
    gActions[0] = [&](Message*) { ports.Close(); };
    SendAndCollect();
    ASSERT_FALSE(zm::PortSystemProbe::Deferred(ports).Empty());
    // After the close there is no ring, so the post goes to the delayed list. It is due once the
    // clock has moved by 5, yet stays there because the slice has no table to deliver through.
    Post(kPort, 1, 5);
    PlatformAdvanceClock(5);
    ports.TimeSlice();
    EXPECT_TRUE(zm::PortSystemProbe::Deferred(ports).Empty());
    EXPECT_FALSE(zm::PortSystemProbe::Delayed(ports).Empty());
}

}  // namespace
}  // namespace porttest
