// Exhausted memory at every allocation along each export's path: the export gives its failure
// result, nothing leaks, nothing visible changes, and the library works afterwards. No
// exception leaves an export (one would end the test). The first use of every export, with
// the tables beneath it not yet made, runs in a fresh child process for each allocation.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "child_process.h"
#include "orvane/platform/clock.h"
#include "orvane/platform/farptr.h"
#include "orvane/platform/messagebox.h"
#include "orvane/zmpost.h"

namespace {

using orvane_testing::AllocationFailed;
using orvane_testing::ChildValues;
using orvane_testing::FailAllocation;
using orvane_testing::LiveAllocations;
using orvane_testing::RunInChild;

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

// ---- First uses, each in a fresh process -----------------------------------------------------
// CTest runs every test in a process of its own, so nothing has been called before these
// tests fork their children.

int gBoxes = 0;
int CountBox(HWND, const char*, const char*, UINT) {
    ++gBoxes;
    return IDOK;
}

// One export's first call in a process that has done nothing else but arrange: the call runs
// with its nth allocation failing, in a child of the test for each n, until it runs without
// reaching the failure.
struct FirstUse {
    const char* what;
    std::function<void()> arrange;    // unarmed, before the call
    std::function<int()> call;        // the export
    int refused;                      // its result when memory ran out
    std::function<void(bool)> check;  // after the call (refused or done), unarmed
    std::function<void()> settle;     // brings tables a refused call may have grown to use
    int64_t kept = 0;                 // blocks a refused call keeps by design
};

// What a refused call may add to the live allocations: what a child that arranged and settled
// without the call added.
int64_t LiveWithoutTheCall(const FirstUse& use) {
    const auto reference = RunInChild([&] {
        const int64_t start = LiveAllocations();
        PlatformUseVirtualClock(kStart);
        use.arrange();
        use.settle();
        return ChildValues{LiveAllocations() - start};
    });
    EXPECT_TRUE(reference.passed) << use.what << ": the reference run";
    return reference.values[0];
}

// A call that meets the failure may still be done, when what failed had a way around it; it
// must then leave what a call without failure leaves. Gives the number of runs that met it.
int WalkFirstUse(const FirstUse& use) {
    const int64_t reference = LiveWithoutTheCall(use);
    std::vector<int64_t> doneDespiteFailure;
    for (uint64_t nth = 1;; ++nth) {
        SCOPED_TRACE(std::string(use.what) + ", allocation " + std::to_string(nth));
        const auto run = RunInChild([&] {
            const int64_t start = LiveAllocations();
            PlatformUseVirtualClock(kStart);
            PlatformSetMessageBoxHandler(CountBox);
            use.arrange();
            FailAllocation(nth);
            const int result = use.call();
            const bool failed = AllocationFailed();
            FailAllocation(0);
            const bool refused = failed && result == use.refused;
            use.settle();
            const int64_t live = LiveAllocations() - start;
            use.check(refused);
            return ChildValues{failed ? 1 : 0, refused ? 1 : 0, live};
        });
        if (!run.exited || !run.passed) {
            ADD_FAILURE() << (run.exited ? "failed" : "the child died");
            return -1;
        }
        if (run.values[0] == 0) {
            for (const int64_t live : doneDespiteFailure) {
                EXPECT_EQ(live, run.values[2]) << use.what << ": leaked";
            }
            return static_cast<int>(nth - 1);
        }
        if (run.values[1] == 1) {
            EXPECT_LE(run.values[2], reference + use.kept) << "leaked";
            EXPECT_GE(run.values[2], reference);
        } else {
            doneDespiteFailure.push_back(run.values[2]);
        }
        if (nth >= 200) {
            ADD_FAILURE() << "no end";
            return -1;
        }
    }
}

ObjectCell KeyCell(const char* name) {
    return ObjectCell{0, kCellTypeInteger, 1, ZMNAMEGET(name)};
}

// The first PSPUT creates basedict: a cell, its storage and two far pointers, the first ones
// of the process. Creation is tried once: a refused first put refuses every later one.
TEST(FirstUseOutOfMemory, TheFirstPropertyPutCreatesTheStoreOrRefusesForGood) {
    const ObjectCell key = KeyCell("Volume");
    const ObjectCell value = {0, kCellTypeInteger, 1, 7};
    const int failures = WalkFirstUse({
        "first PSPUT",
        [] {},
        [&] { return static_cast<int>(PSPUT(&key, &value)); },
        0,
        [&](bool refused) {
            EXPECT_EQ(gBoxes, refused ? 1 : 0);
            EXPECT_EQ(PSGET(&key) == nullptr, refused);
            EXPECT_EQ(PSPUT(&key, &value), refused ? 0 : 1) << "the store stays as created";
        },
        // A refused creation may leave the far-pointer table grown; a mapping of its own makes
        // the table the same in every run.
        [] {
            char block[4] = "abc";
            const FarPointer far = MapLS(block, sizeof block);
            EXPECT_EQ(MapSLString(far), block) << "far pointers work";
            UnMapLS(far);
        },
        // basedict's own cell stays when only its storage could not be had: the store is
        // created with it, unusable, and it lives as long as the library.
        1,
    });
    EXPECT_GE(failures, 4) << "the cell, its storage, the selector table, the mappings";
}

// Every export's first call after the first initialisation (and that one too): refused whole
// or done, and the library works afterwards.
TEST(FirstUseOutOfMemory, EveryExportsFirstCallIsRefusedWholeOrDone) {
    for (const char* name : {"First", "Probe", "Volume"}) {
        ASSERT_NE(ZMNAMEGET(name), 0);  // registered before any call is armed
    }
    static const auto initialise = [] { ASSERT_EQ(OVPORTINITIALIZE(), 1); };
    static const auto attached = [] {
        initialise();
        ASSERT_EQ(OVPORTATTACH(ZMNAMEGET("First"), kHandlers[0]), 1);
    };
    // The library works: an attach, a send, a post and its delivery.
    static const auto works = [] {
        if (OVPORTTIMESLIVER() == -1) {
            ASSERT_EQ(OVPORTINITIALIZE(), 1) << "there was no port table";
        }
        const PortId probe = ZMNAMEGET("Probe");
        ASSERT_EQ(OVPORTATTACH(probe, kHandlers[6]), 1);
        EXPECT_EQ(CallsOfSend(probe), std::vector<int>{6});
        Message message = Fresh();
        ASSERT_EQ(OVPORTPOST(probe, &message, 0), 1);
        gCalls.clear();
        OVPORTTIMESLICE();
        EXPECT_EQ(gCalls, std::vector<int>{6});
    };
    static Message message;
    const auto none = [](bool) {};
    const auto nothing = [] {};
    const FirstUse uses[] = {
        {"first OVPORTINITIALIZE", [] {}, [] { return static_cast<int>(OVPORTINITIALIZE()); }, 0,
         [](bool refused) {
             EXPECT_EQ(OVPORTTIMESLIVER(), refused ? -1 : 0) << "a ring exists when done";
             works();
         },
         nothing},
        {"first OVPORTATTACH", initialise,
         [] { return static_cast<int>(OVPORTATTACH(ZMNAMEGET("First"), kHandlers[0])); }, 0,
         [](bool refused) {
             EXPECT_EQ(CallsOfSend(ZMNAMEGET("First")).size(), refused ? 0u : 1u);
             works();
         },
         nothing},
        {"first OVPORTSEND", attached,
         [] {
             message = Fresh();
             return static_cast<int>(OVPORTSEND(ZMNAMEGET("First"), &message));
         },
         0, [](bool) { works(); }, nothing},
        {"first OVPORTPOST", attached,
         [] {
             message = Fresh();
             return static_cast<int>(OVPORTPOST(ZMNAMEGET("First"), &message, 0));
         },
         0,
         [](bool refused) {
             gCalls.clear();
             OVPORTTIMESLICE();
             EXPECT_EQ(gCalls.size(), refused ? 0u : 1u);
             works();
         },
         nothing},
        {"first delayed OVPORTPOST", attached,
         [] {
             message = Fresh();
             return static_cast<int>(OVPORTPOST(ZMNAMEGET("First"), &message, kDelay));
         },
         0,
         [](bool refused) {
             gCalls.clear();
             Drain();
             EXPECT_EQ(gCalls.size(), refused ? 0u : 1u);
             works();
         },
         nothing},
        {"first OVPORTTIMESLICE", attached,
         [] {
             OVPORTTIMESLICE();
             return 1;
         },
         0, [](bool) { works(); }, nothing},
        {"first OVPORTDETACH", attached,
         [] { return static_cast<int>(OVPORTDETACH(ZMNAMEGET("First"), kHandlers[0])); }, 0,
         [](bool) { works(); }, nothing},
        {"first OVPORTATTACHLOCK", attached,
         [] { return static_cast<int>(OVPORTATTACHLOCK(ZMNAMEGET("First"), kHandlers[1])); }, 0,
         [](bool refused) {
             ASSERT_EQ(OVPORTINITIALIZE(), 1);
             EXPECT_EQ(CallsOfSend(ZMNAMEGET("First")).size(), refused ? 0u : 1u);
             EXPECT_EQ(OVPORTDETACHLOCK(ZMNAMEGET("First"), kHandlers[1]), refused ? 0 : 1);
             works();
         },
         nothing},
        {"first OVPORTCLOSE", attached, [] { return static_cast<int>(OVPORTCLOSE()); }, 0,
         [](bool) { works(); }, nothing},
        {"first ZMNAMEGETUNIQUE", nothing, [] { return static_cast<int>(ZMNAMEGETUNIQUE() != 0); },
         0, none, nothing},
        {"first ZMNAMEGETSTRING", nothing,
         [] { return static_cast<int>(ZMNAMEGETSTRING(ZMNAMEGET("PORTNAME"))[0] == 'P'); }, 0, none,
         nothing},
        {"first ZMNAMEDUMPSTATS",
         [] {
             char folder[] = "/tmp/orvane-oom-XXXXXX";
             ASSERT_NE(mkdtemp(folder), nullptr);
             ASSERT_EQ(chdir(folder), 0);  // the child's own folder, left behind empty
         },
         [] {
             const int result = ZMNAMEDUMPSTATS();
             unlink("zmhash.dat");
             return result == 0 ? 1 : 0;
         },
         0, none, nothing},
        {"first PSGET", nothing,
         [] {
             const ObjectCell key = KeyCell("Volume");
             return static_cast<int>(PSGET(&key) == nullptr);
         },
         0, none, nothing},
    };
    gCalls.reserve(1024);
    for (const FirstUse& use : uses) {
        const int failures = WalkFirstUse(use);
        EXPECT_GE(failures, 0) << use.what;
        if (std::string(use.what) == "first OVPORTINITIALIZE") {
            EXPECT_GT(failures, 0) << "the first table and ring are allocated";
        }
    }
}

}  // namespace
