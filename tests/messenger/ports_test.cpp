// Ports: attach order, sends and their stamps, table growth, and dispatch while handlers
// attach, detach, send and re-initialise.
#include <algorithm>
#include <cstring>
#include <string>

#include "tests/messenger/port_fixture.h"

namespace porttest {
namespace {

// Exercises attaching, detaching and sending on an initialised PortSystem. Send looks the port up
// in the table and calls the handlers in its list one after another, before it returns; the
// fixture's record of calls then shows who was reached and in what order. The later tests change
// the list or the whole table from inside a handler, where a running dispatch must keep its place
// and its list must stay valid until a later TimeSlice releases it.
constexpr PortId kPort = 40;

class Ports : public PortsTest {
  protected:
    void SetUp() override {
        PortsTest::SetUp();
        ports.Initialize();
    }
    uint16_t Send(PortId port = kPort) {
        Message message = Typed(1);
        return ports.Send(port, &message);
    }
};

TEST_F(Ports, HandlersAreCalledInAttachOrderOnce) {
    for (int h : {3, 1, 2}) {
        EXPECT_EQ(ports.Attach(kPort, kHandler[h]), 1);
    }
    EXPECT_EQ(ports.Attach(kPort, kHandler[1]), 1);  // twice: no effect
    EXPECT_EQ(Send(), 1);
    EXPECT_EQ(CalledHandlers(), (std::vector<int>{3, 1, 2}));

    gCalls.clear();
    ports.Detach(kPort, kHandler[1]);
    Send();
    EXPECT_EQ(CalledHandlers(), (std::vector<int>{3, 2}));
}

TEST_F(Ports, ASixthHandlerGrowsTheList) {
    for (int h = 0; h < 6; ++h) {
        ports.Attach(kPort, kHandler[h]);
    }
    const zm::HandlerList* list = ports.table()->Find(kPort);
    ASSERT_NE(list, nullptr);
    // The list grew while already holding handlers, so the send below also checks that growth
    // keeps the earlier ones and their order.
    EXPECT_EQ(list->capacity(), 10);
    Send();
    EXPECT_EQ(CalledHandlers(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(Ports, SendStampsTimeAndPortName) {
    ports.Attach(kPort, kHandler[0]);
    PlatformSetClock(4321);
    Message message = Typed(7);
    ASSERT_EQ(ports.Send(kPort, &message), 1);
    EXPECT_EQ(message.time, 4321u);
    EXPECT_EQ(MessageGetShort(&message, kPortName), kPort);
    EXPECT_EQ(message.fields[0].type, kFieldTypeShort);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].portField, kPort);
    EXPECT_EQ(gCalls[0].time, 4321u);
}

// Tries three kinds of port: 0, one that was never opened (41) and one whose last handler was
// detached (40). The byte comparison shows that neither the time nor the port name is written when
// there is nobody to call.
TEST_F(Ports, SendsThatReachNoHandlerLeaveTheMessageAlone) {
    ports.Attach(kPort, kHandler[0]);
    ports.Detach(kPort, kHandler[0]);  // closed
    ports.Attach(0, kHandler[1]);      // port 0 makes no port
    EXPECT_EQ(ports.Attach(0, kHandler[1]), 1);
    for (PortId port : {PortId{0}, PortId{41}, kPort}) {
        Message message = Typed(1);
        const Message before = message;
        EXPECT_EQ(ports.Send(port, &message), 0) << port;
        EXPECT_EQ(std::memcmp(&before, &message, sizeof message), 0) << port;
    }
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(Ports, ANullHandlerIsRefusedAndOpensNoPort) {
    EXPECT_EQ(ports.Attach(kPort, nullptr), 0);
    // The null check has to come before a slot is taken, or a refused attach would still use up a
    // key.
    EXPECT_EQ(ports.table()->used(), 0);
    Message message = Typed(1);
    const Message before = message;
    EXPECT_EQ(ports.Send(kPort, &message), 0);
    EXPECT_EQ(std::memcmp(&before, &message, sizeof message), 0);

    ports.Attach(kPort, kHandler[0]);
    EXPECT_EQ(ports.Attach(kPort, nullptr), 0);
    EXPECT_EQ(ports.table()->Find(kPort)->count(), 1);
}

TEST_F(Ports, AFullMessageIsDeliveredWithoutTheStamp) {
    ports.Attach(kPort, kHandler[0]);
    Message message = Typed(1);
    // Keys 100 to 131 are 32 fields, which fill the message, and none of them is kPortName. The
    // stamp therefore finds no room, but delivery goes on and Send still returns 1.
    for (NameId key = 100; key < 132; ++key) {
        ASSERT_EQ(MessageSetLong(&message, key, key), 1);
    }
    EXPECT_EQ(ports.Send(kPort, &message), 1);
    EXPECT_EQ(MessageHasField(&message, kPortName), 0);
    EXPECT_EQ(gCalls.size(), 1u);
}

TEST_F(Ports, WithoutATableNothingAttachesOrSends) {
    ports.Close();
    EXPECT_EQ(ports.Attach(kPort, kHandler[0]), 0);
    EXPECT_EQ(ports.Detach(kPort, kHandler[0]), 0);
    EXPECT_EQ(Send(), 0);
    // A system that was never initialised must refuse just as one that was closed.
    zm::PortSystem fresh{kPortName};
    EXPECT_EQ(fresh.Detach(kPort, kHandler[0]), 0);
}

TEST_F(Ports, TheTableGrowsUntilItsLargestSize) {
    for (PortId port = 1; port <= 4095; ++port) {
        ASSERT_EQ(ports.Attach(port, kHandler[port % kHandlers]), 1) << port;
    }
    EXPECT_EQ(ports.table()->capacity(), 4096);
    EXPECT_EQ(ports.Attach(5000, kHandler[0]), 0);  // one empty slot must remain
    // Ports from early and late in the filling must still be found after the table has grown. The
    // expected handler follows from the attach loop: 255 % 8 is 7, 256 % 8 is 0.
    for (PortId port : {PortId{1}, PortId{255}, PortId{256}, PortId{4095}}) {
        gCalls.clear();
        EXPECT_EQ(Send(port), 1) << port;
        EXPECT_EQ(CalledHandlers(), std::vector<int>{port % kHandlers}) << port;
    }
    // Looking up an absent port must also come to an end when a single slot is empty.
    EXPECT_EQ(Send(5000), 0);
}

TEST_F(Ports, ClosedPortsKeepTheirKeys) {
    ports.Attach(kPort, kHandler[0]);
    ports.Detach(kPort, kHandler[0]);
    // used() counts slots with a key, not open ports: detaching the last handler leaves it at 1,
    // and attaching again takes the same slot.
    EXPECT_EQ(ports.table()->used(), 1);
    ports.Attach(kPort, kHandler[1]);
    EXPECT_EQ(ports.table()->used(), 1);
    EXPECT_EQ(Send(), 1);
}

// Handlers 0..3 attached in order; handler 1 runs an action during the send. Every handler
// attached when the send began and still attached at its turn is called exactly once;
// handlers attached meanwhile are reached.
struct DispatchCase {
    const char* what;
    std::vector<std::pair<bool, int>> changes;  // (attach?, handler) done by handler 1
    // Handler numbers in the exact order of the calls, not just the set of them.
    std::vector<int> called;
};

class DispatchWhileChanging : public Ports, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(DispatchWhileChanging, ReachesEveryHandlerStillAttached) {
    for (int h = 0; h < 4; ++h) {
        ports.Attach(kPort, kHandler[h]);
    }
    // Keeps the changes to one round. A wrong second call of handler 1 would still show in the
    // record, which is written before the action runs, but would not alter the list again.
    bool done = false;
    gActions[1] = [&](Message*) {
        if (done) {
            return;
        }
        done = true;
        // The changes run in the order listed while the send stands at slot 1. Detaching handler
        // 0, for example, moves 2 from slot 2 to slot 1; a dispatch that simply went on to slot 2
        // would call 3 and miss 2, so its position has to move back with the removal.
        for (auto [attach, h] : GetParam().changes) {
            attach ? ports.Attach(kPort, kHandler[h]) : ports.Detach(kPort, kHandler[h]);
        }
    };
    EXPECT_EQ(Send(), 1);
    EXPECT_EQ(CalledHandlers(), GetParam().called);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, DispatchWhileChanging,
    ::testing::Values(
        DispatchCase{"detach itself", {{false, 1}}, {0, 1, 2, 3}},
        DispatchCase{"detach a lower one", {{false, 0}}, {0, 1, 2, 3}},
        DispatchCase{"detach a higher one", {{false, 2}}, {0, 1, 3}},
        DispatchCase{"detach itself and a lower one", {{false, 1}, {false, 0}}, {0, 1, 2, 3}},
        DispatchCase{"detach everything after", {{false, 2}, {false, 3}}, {0, 1}},
        DispatchCase{"attach a new one", {{true, 5}}, {0, 1, 2, 3, 5}},
        DispatchCase{"detach itself, attach a new one", {{false, 1}, {true, 6}}, {0, 1, 2, 3, 6}}));

TEST_F(Ports, NestedSendsOverOneListSkipNobody) {
    for (int h = 0; h < 3; ++h) {
        ports.Attach(kPort, kHandler[h]);
    }
    int depth = 0;
    gActions[0] = [&](Message*) {
        // Only the first call sends again; without the counter handler 0 would recurse without
        // end.
        if (depth++ == 0) {
            Send();  // nested dispatch over the same list
        }
    };
    // Runs in the inner send alone, and two positions are live at that moment. The inner one, at
    // slot 1, has to step back because 2 moves into that slot; the outer one, at slot 0, lies
    // below the removal and must stay.
    gActions[1] = [&](Message*) { ports.Detach(kPort, kHandler[1]); };
    EXPECT_EQ(Send(), 1);
    // Inner: 0, 1 (detaches itself), 2. Outer goes on with the handler now in slot 1: 2.
    EXPECT_EQ(CalledHandlers(), (std::vector<int>{0, 0, 1, 2, 2}));
}

TEST_F(Ports, DetachingTheLastHandlerDuringItsSendDefersTheRelease) {
    ports.Attach(kPort, kHandler[0]);
    gActions[0] = [&](Message*) { ports.Detach(kPort, kHandler[0]); };
    EXPECT_EQ(Send(), 1);
    // The port is closed at once, as the next Send shows by returning 0, but its list outlives the
    // send and is released only by TimeSlice.
    EXPECT_FALSE(ports.deferred().Empty());
    EXPECT_EQ(Send(), 0);
    ports.TimeSlice();
    EXPECT_TRUE(ports.deferred().Empty());
}

// Re-initialising or closing from inside a handler keeps the running list valid (ASan checks
// the rest of the dispatch), defers its release, and keeps the locked attachments.
TEST_F(Ports, InitializeAndCloseFromAHandlerAreSafe) {
    for (auto restart : {&zm::PortSystem::Initialize, &zm::PortSystem::Close}) {
        gCalls.clear();
        ports.Initialize();
        // Only recorded here, since the table already exists: handler 2 is not in the list being
        // sent to. An Initialize from handler 0 puts it into a new list, while the running send
        // finishes the old one, so the calls are 0 and 1.
        ports.AttachLock(kPort, kHandler[2]);
        ports.Attach(kPort, kHandler[0]);
        ports.Attach(kPort, kHandler[1]);
        gActions[0] = [&](Message*) { (ports.*restart)(); };
        EXPECT_EQ(Send(), 1);
        EXPECT_EQ(CalledHandlers(), (std::vector<int>{0, 1}));
        EXPECT_FALSE(ports.deferred().Empty());
        ports.TimeSlice();
        EXPECT_TRUE(ports.deferred().Empty());
        // Without this the second round's Initialize would attach handler 2 ahead of the others,
        // and the calls would be 2, 0, 1.
        ports.DetachLock(kPort, kHandler[2]);
        // The action refers to this round's restart variable, so it must not outlive the round.
        gActions = {};
    }
}

}  // namespace
}  // namespace porttest
