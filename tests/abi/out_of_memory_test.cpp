// Exhausted memory at every allocation along each export's path: the export gives its failure
// result, nothing leaks, nothing visible changes, and the library works afterwards. No
// exception leaves an export (one would end the test).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "allocation_counter.h"
#include "orvane/platform/clock.h"
#include "orvane/zmpost.h"

namespace {

using orvane_testing::AllocationFailed;
using orvane_testing::FailAllocation;
using orvane_testing::LiveAllocations;

constexpr uint32_t kStart = 1000;
constexpr uint32_t kDelay = 100;
constexpr int kRingSlots = 32;

std::vector<int> gCalls;  // reserved up front: recording a call allocates nothing

template <int N>
uint16_t Handler(Message*) {
    gCalls.push_back(N);
    return 1;
}

constexpr PortHandler kHandlers[] = {Handler<0>, Handler<1>, Handler<2>, Handler<3>,
                                     Handler<4>, Handler<5>, Handler<6>, Handler<7>};

Message Fresh() {
    Message message;
    MessageInit(&message);
    return message;
}

// Calls of the handlers that one send to port makes.
std::vector<int> CallsOfSend(PortId port) {
    gCalls.clear();
    Message message = Fresh();
    OVPORTSEND(port, &message);
    return gCalls;
}

// Delivers everything posted so far.
void Drain() {
    PlatformAdvanceClock(10 * kDelay);
    while (OVPORTTIMESLIVER() > 0) {
    }
}

class OutOfMemory : public ::testing::Test {
  protected:
    void SetUp() override {
        gCalls.reserve(1024);
        PlatformUseVirtualClock(kStart);
        ASSERT_EQ(OVPORTINITIALIZE(), 1);
        check_ = ZMNAMEGET("CheckPort");
        ASSERT_EQ(OVPORTATTACH(check_, kHandlers[7]), 1);
    }

    // The library still does its work: a send, a post and its delivery, a known name.
    void ExpectWorking() const {
        EXPECT_EQ(CallsOfSend(check_), std::vector<int>{7});
        Message message = Fresh();
        EXPECT_EQ(OVPORTPOST(check_, &message, 0), 1);
        gCalls.clear();
        OVPORTTIMESLICE();
        EXPECT_EQ(gCalls, std::vector<int>{7});
        EXPECT_EQ(ZMNAMEGET("CheckPort"), check_);
    }

    // Runs call with its nth allocation failing, for n = 1, 2, ... until it runs without
    // reaching the failure. Each refused run must give refused, leave the live allocations
    // as they were and pass unchanged(); the last run must give succeeded. arrange() runs
    // before every call, outside the count. Returns the number of refused runs.
    template <class Arrange, class Call, class Unchanged>
    int EveryAllocationFails(const char* what, Arrange arrange, Call call, int refused,
                             int succeeded, Unchanged unchanged) {
        for (uint64_t nth = 1;; ++nth) {
            SCOPED_TRACE(std::string(what) + ", allocation " + std::to_string(nth));
            arrange();
            const int64_t live = LiveAllocations();
            FailAllocation(nth);
            const int result = call();
            const bool failed = AllocationFailed();
            FailAllocation(0);
            if (!failed) {
                EXPECT_EQ(result, succeeded);
                return static_cast<int>(nth - 1);
            }
            EXPECT_EQ(result, refused);
            EXPECT_EQ(LiveAllocations(), live) << "leaked";
            unchanged();
            ExpectWorking();
            if (nth > 100) {
                ADD_FAILURE() << "no end";
                return static_cast<int>(nth);
            }
        }
    }

    PortId check_ = 0;
};

TEST_F(OutOfMemory, AttachingANewPortIsRefusedWhole) {
    // 300 new ports: each a list and its array, and the table's growth at the 255th key.
    for (PortId port = 2000; port < 2300; ++port) {
        EXPECT_GT(EveryAllocationFails(
                      "attach", [] {}, [&] { return OVPORTATTACH(port, kHandlers[0]); }, 0, 1,
                      [&] { EXPECT_TRUE(CallsOfSend(port).empty()); }),
                  0);
    }
    for (PortId port = 2000; port < 2300; ++port) {
        ASSERT_EQ(CallsOfSend(port), std::vector<int>{0}) << port;
    }
}

TEST_F(OutOfMemory, AGrowingHandlerArrayKeepsItsHandlers) {
    const PortId port = ZMNAMEGET("Crowded");
    for (int h = 0; h < 5; ++h) {
        ASSERT_EQ(OVPORTATTACH(port, kHandlers[h]), 1);
    }
    EXPECT_GT(EveryAllocationFails(
                  "sixth handler", [] {}, [&] { return OVPORTATTACH(port, kHandlers[5]); }, 0, 1,
                  [&] {
                      EXPECT_EQ(CallsOfSend(port), (std::vector<int>{0, 1, 2, 3, 4}));
                  }),
              0);
    EXPECT_EQ(CallsOfSend(port), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// Delayed copies come from a pool that grows now and then: each of 300 posts in a row is run
// under every allocation failure it can meet.
TEST_F(OutOfMemory, ARefusedDelayedPostQueuesNothingAndLeavesTheMessage) {
    const PortId port = ZMNAMEGET("Delayed");
    ASSERT_EQ(OVPORTATTACH(port, kHandlers[1]), 1);
    constexpr int kPosts = 300;
    Message message;
    int refusals = 0;
    for (int i = 0; i < kPosts; ++i) {
        refusals += EveryAllocationFails(
            "delayed post", [&] { message = Fresh(); },
            [&] { return OVPORTPOST(port, &message, kDelay); }, 0, 1,
            [&] { EXPECT_EQ(message.time, 0u); });
    }
    EXPECT_GT(refusals, 2);  // the pool grew more than once
    gCalls.clear();
    Drain();
    EXPECT_EQ(gCalls.size(), size_t{kPosts});
}

// Past the ring's room a copy waits in the same pool.
TEST_F(OutOfMemory, ARefusedOverflowingPostQueuesNothingAndLeavesTheMessage) {
    const PortId port = ZMNAMEGET("Overflowing");
    ASSERT_EQ(OVPORTATTACH(port, kHandlers[1]), 1);
    Message message;
    auto fillRing = [&] {
        Drain();
        for (int i = 0; i < kRingSlots; ++i) {
            Message due = Fresh();
            OVPORTPOST(port, &due, 0);
        }
        ASSERT_EQ(OVPORTFULL(), 1);
        message = Fresh();
    };
    EXPECT_GT(EveryAllocationFails(
                  "overflowing post", fillRing, [&] { return OVPORTPOST(port, &message, 0); }, 0, 1,
                  [&] {
                      EXPECT_EQ(message.time, 0u);
                      gCalls.clear();
                      Drain();
                      EXPECT_EQ(gCalls.size(), size_t{kRingSlots});  // not the refused one
                  }),
              0);
}

PortId gSelfDetachingPort = 0;
uint16_t gDetached = 0;

uint16_t DetachSelf(Message*) {
    gDetached = OVPORTDETACH(gSelfDetachingPort, DetachSelf);
    return 1;
}

// The last handler leaving during its own dispatch defers its list's release: no allocation
// is left to fail.
TEST_F(OutOfMemory, DetachingDuringADispatchNeedsNoMemory) {
    gSelfDetachingPort = ZMNAMEGET("SelfDetaching");
    ASSERT_EQ(OVPORTATTACH(gSelfDetachingPort, DetachSelf), 1);
    const int64_t live = LiveAllocations();
    FailAllocation(1);
    Message message = Fresh();
    EXPECT_EQ(OVPORTSEND(gSelfDetachingPort, &message), 1);
    EXPECT_FALSE(AllocationFailed());
    FailAllocation(0);
    EXPECT_EQ(gDetached, 1);
    EXPECT_EQ(OVPORTSEND(gSelfDetachingPort, &message), 0);
    OVPORTTIMESLICE();  // releases the list
    EXPECT_LT(LiveAllocations(), live);
    ExpectWorking();
}

TEST_F(OutOfMemory, ARefusedInitialisationKeepsTheOldTable) {
    const PortId port = ZMNAMEGET("Locked");
    ASSERT_EQ(OVPORTATTACHLOCK(port, kHandlers[2]), 1);
    ASSERT_EQ(OVPORTATTACHLOCK(port, kHandlers[3]), 1);
    auto arrange = [&] {
        ASSERT_EQ(OVPORTATTACH(port, kHandlers[4]), 1);  // ordinary: ends with a new table
        Message due = Fresh();
        OVPORTPOST(port, &due, 0);  // lost with the old ring
        ASSERT_EQ(OVPORTATTACH(check_, kHandlers[7]), 1);
    };
    EXPECT_GT(EveryAllocationFails(
                  "initialise", arrange, [] { return OVPORTINITIALIZE(); }, 0, 1,
                  [&] {
                      EXPECT_EQ(CallsOfSend(port), std::vector<int>{4});
                      gCalls.clear();
                      OVPORTTIMESLICE();  // the old ring still holds the post
                      EXPECT_EQ(gCalls, std::vector<int>{4});
                  }),
              0);
    EXPECT_EQ(CallsOfSend(port), (std::vector<int>{2, 3}));
}

TEST_F(OutOfMemory, ARefusedNameIsNotRegistered) {
    const std::string longName(2000, 'n');
    struct Case {
        const char* what;
        std::string name;
        NameId forced;  // 0: ZMNAMEGET
    };
    const Case cases[] = {
        {"new name", "Fresh", 0},
        {"text in a new chunk", longName, 0},
        {"another long text", longName + "x", 0},
        {"forced id in a new page", "Forced", 40000},
        {"new page and new chunk", longName + "y", 50000},
    };
    for (const Case& c : cases) {
        const NameId next =
            static_cast<NameId>(ZMNAMEGET(("probe " + std::string(c.what)).c_str()) + 1);
        const NameId expected = c.forced != 0 ? c.forced : next;
        auto call = [&] {
            return c.forced != 0 ? ZMNAMEFORCE(c.name.c_str(), c.forced)
                                 : ZMNAMEGET(c.name.c_str());
        };
        EXPECT_GT(EveryAllocationFails(
                      c.what, [] {}, call, 0, expected,
                      [&] { EXPECT_STREQ(ZMNAMEGETSTRING(expected), ""); }),
                  0);
        EXPECT_EQ(ZMNAMEGET(c.name.c_str()), expected) << c.what;
    }
    EXPECT_GT(EveryAllocationFails(
                  "fresh name", [] {}, [] { return static_cast<int>(ZMNAMEGETUNIQUE() != 0); }, 0,
                  1, [] {}),
              0);
    EXPECT_STREQ(ZMNAMEGETSTRING(static_cast<NameId>(ZMNAMEGET("@0"))), "@0");
}

}  // namespace
