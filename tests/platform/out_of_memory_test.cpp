// Exhausted memory in the platform's calls: each allocation of a call fails in turn, in a
// child process of the test for each, first with the tables beneath the call unmade (the
// call is the first of the process) and then with them in use and about to grow. No
// exception leaves a call: it gives its failure value and changes nothing, or it is done;
// either way nothing is left allocated, and the same call works afterwards. Calls that only
// free or release need no memory at all.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "child_process.h"
#include "orvane/platform/farptr.h"
#include "orvane/platform/memory.h"
#include "orvane/platform/mmio.h"
#include "orvane/platform/module.h"
#include "orvane/platform/wavecapture.h"
#include "orvane/platform/waveout.h"
#include "orvane/platform/window.h"

namespace {

using orvane_testing::AllocationFailed;
using orvane_testing::ChildValues;
using orvane_testing::FailAllocation;
using orvane_testing::LiveAllocations;
using orvane_testing::RunInChild;

// Drives a table of platform calls through failing allocations. Each table row arranges a state,
// makes one call and checks what it left; EveryAllocationFails runs that trio in a fresh child for
// n = 1, 2 and so on, arming the failure around the call alone. The three steps share their
// handles and result codes through the globals, which start at their initial values in each child
// because the parent makes no platform call itself. The parent compares the allocation balance of
// the runs, then checks that rows marked as allocating met at least one failure and the others met
// none.
constexpr WORD kDialog = 7;
const DialogItem kItems[] = {{1, "BUTTON", "OK", 0, 0, 0, 10, 10}};
const DialogResource kDialogs[] = {
    {kDialog, WS_POPUP, 0, 0, 50, 20, "Probe", 8, "Sans", kItems, 1},
};

// Never reset: ExpectWindow expects exactly 0 or 1, which holds because each run is a new process
// that starts from 0.
int gInits = 0;  // WM_INITDIALOG calls
BOOL CountInit(HWND, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        ++gInits;
    }
    return TRUE;
}

HINSTANCE gModule = nullptr;
HWND gWindow = nullptr;

// ASSERT_NE only works in a function returning void, so the module is handed on in gModule. A
// failed assertion returns from here alone; the caller goes on with a null module.
void RegisterProbe() {
    gModule = PlatformRegisterModule("Probe", kDialogs, 1);
    ASSERT_NE(gModule, nullptr);
}
void MakeWindow() {
    RegisterProbe();
    gWindow = CreateDialog(gModule, MAKEINTRESOURCE(kDialog), nullptr, CountInit);
    ASSERT_NE(gWindow, nullptr);
}

// Messages waiting, all taken off the queue.
int TakeMessages(UINT message = 0) {
    // A message of 0 counts whatever was queued, so WM_NULL, which is 0 itself, cannot be counted
    // alone. Messages of other kinds are removed too, without being counted.
    int count = 0;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        count += message == 0 || msg.message == message ? 1 : 0;
    }
    return count;
}

// The derived fields must agree: 1 channel of 8 bits gives a block of 1 byte, and 11025 blocks a
// second give 11025 bytes a second.
PCMWAVEFORMAT DeviceFormat() {
    PCMWAVEFORMAT format{};
    format.wf = {WAVE_FORMAT_PCM, 1, 11025, 11025, 1};
    format.wBitsPerSample = 8;
    return format;
}

// Needs MakeWindow first, since gWindow is the callback window. The result code is returned whole
// because ExpectDevice tells MMSYSERR_NOMEM from other errors.
MMRESULT OpenDevice(HWAVEOUT* device) {
    const PCMWAVEFORMAT format = DeviceFormat();
    return waveOutOpen(device, WAVE_MAPPER, &format.wf, reinterpret_cast<uintptr_t>(gWindow), 0,
                       CALLBACK_WINDOW);
}

// One call under the failure. arrange runs unarmed first; call gives whether it was done;
// check (unarmed, told whether the call was done) verifies what the call left, undoes a done
// call and uses the call again, so that every run ends with the tables in the same use.
struct Case {
    const char* what;
    std::function<void()> arrange;
    std::function<bool()> call;
    std::function<void(bool)> check;
    // When true, at least one run must meet the failure; when false, the very first run must
    // finish without reaching it.
    bool allocates = true;
};

// The ".." parts lead back to /dev/null, so nothing is stored on disk. They only lengthen the path
// to 23 characters, past the 15 that libstdc++ keeps inside a string.
constexpr const char* kLongDevNull = "/dev/../dev/../dev/null";

// Runs the case with its nth allocation failing for n = 1, 2, ... until a run does not reach
// the failure. Gives the number of runs that met it; -1 when a run failed.
int EveryAllocationFails(const Case& c) {
    std::vector<int64_t> lives;
    for (uint64_t nth = 1;; ++nth) {
        SCOPED_TRACE(std::string(c.what) + ", allocation " + std::to_string(nth));
        const auto run = RunInChild([&] {
            c.arrange();
            // Counted after arrange, so whatever arrange allocated is outside the balance.
            const int64_t live = LiveAllocations();
            // Armed as late and disarmed as early as possible: an allocation by arrange or check
            // must not use up the count or be refused.
            FailAllocation(nth);
            const bool done = c.call();
            // Kept apart from done, because a call may meet the failure and still succeed.
            const bool failed = AllocationFailed();
            FailAllocation(0);
            c.check(done);
            return ChildValues{failed ? 1 : 0, LiveAllocations() - live};
        });
        if (!run.exited || !run.passed) {
            ADD_FAILURE() << (run.exited ? "failed" : "the child died");
            return -1;
        }
        // The balance need not be 0: tables may stay allocated, and a check may free what arrange
        // made.
        lives.push_back(run.values[1]);
        // The failure was not reached, so this run is the undisturbed one and its balance is the
        // measure for all earlier runs. With two allocations in a call, runs 1 and 2 meet the
        // failure, run 3 does not, and the result is 2.
        if (run.values[0] == 0) {
            for (const int64_t live : lives) {
                EXPECT_EQ(live, run.values[1]) << c.what << ": leaked";
            }
            return static_cast<int>(nth - 1);
        }
        // Stops a call that keeps allocating after each refusal from looping for ever.
        if (nth >= 200) {
            ADD_FAILURE() << "no end";
            return -1;
        }
    }
}

// Maps count blocks, so that the next new selector grows the table.
std::vector<char> gBlocks(600);
// The index is not checked against gBlocks, so count must stay within its 600 elements; the
// growing case uses 511.
void MapMany(int count) {
    for (int i = 0; i < count; ++i) {
        ASSERT_NE(MapLS(&gBlocks[static_cast<size_t>(i)], 1), 0u);
    }
}

// The call and check steps are separate lambdas without captures, so results pass between them
// through these variables.
FarPointer gFar = 0;
HGLOBAL gGlobal = nullptr;
HLOCAL gLocal = nullptr;
HWAVEOUT gDevice = nullptr;
HMMIO gFile = nullptr;
// Twelve bytes of image and a terminating zero: the size field of 4 covers just "WAVE". OpenImage
// leaves the zero out, while the MapLS cases map all 13 bytes as a plain block.
char gImage[] = "RIFF\x04\0\0\0WAVE";

void ExpectMapping(bool done) {
    EXPECT_EQ(gFar != 0, done);
    char block[] = "x";
    const FarPointer far = MapLS(block, sizeof block);
    EXPECT_EQ(MapSLString(far), block);
    UnMapLS(far);
    // After a refusal this passes 0, which must be harmless.
    UnMapLS(gFar);
}

void ExpectGlobal(bool done) {
    EXPECT_EQ(gGlobal != nullptr, done);
    // After a refusal this frees null, and null is also the result that means success.
    EXPECT_EQ(GlobalFree(gGlobal), nullptr);
    const HGLOBAL again = GlobalAlloc(GHND, 32);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GlobalHandle(GlobalLock(again)), again);
    // The block is still locked here, and the free is expected to succeed all the same.
    EXPECT_EQ(GlobalFree(again), nullptr);
}

void ExpectLocal(bool done) {
    EXPECT_EQ(gLocal != nullptr, done);
    EXPECT_EQ(LocalFree(gLocal), nullptr);
    const HLOCAL again = LocalAlloc(LHND, 32);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(LocalHandle(LocalLock(again)), again);
    EXPECT_EQ(LocalFree(again), nullptr);
}

void ExpectWindow(bool done) {
    EXPECT_EQ(gWindow != nullptr, done);
    // Must come before the second CreateDialog below, which runs CountInit again.
    EXPECT_EQ(gInits, done ? 1 : 0) << "the procedure runs only for a window made";
    DestroyWindow(gWindow);
    gWindow = CreateDialog(gModule, MAKEINTRESOURCE(kDialog), nullptr, CountInit);
    ASSERT_NE(gWindow, nullptr);
    EXPECT_TRUE(DestroyWindow(gWindow));
}

void ExpectPost(bool done) {
    EXPECT_EQ(TakeMessages(WM_USER), done ? 1 : 0);
    EXPECT_TRUE(PostMessage(nullptr, WM_USER, 0, 0));
    EXPECT_EQ(TakeMessages(), 1);
}

// Takes the result code rather than a bool so that a refusal can be checked to be MMSYSERR_NOMEM.
void ExpectDevice(MMRESULT opened) {
    const bool done = opened == MMSYSERR_NOERROR;
    if (!done) {
        EXPECT_EQ(opened, MMSYSERR_NOMEM);
    }
    CaptureStats stats{};
    PlatformCaptureGetStats(&stats);
    EXPECT_EQ(stats.open, done ? TRUE : FALSE);
    // Empties the queue as well, so a message left by the first open cannot be mistaken for a
    // later one.
    EXPECT_EQ(TakeMessages(MM_WOM_OPEN), done ? 1 : 0) << "MM_WOM_OPEN only for an open";
    if (done) {
        EXPECT_EQ(waveOutClose(gDevice), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(OpenDevice(&gDevice), MMSYSERR_NOERROR) << "the next open works";
    EXPECT_EQ(waveOutClose(gDevice), MMSYSERR_NOERROR);
    TakeMessages();
}

// The image in memory as a multimedia file; null (OUTOFMEMORY) when it cannot be opened.
HMMIO OpenImage() {
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = gImage;
    info.cchBuffer = sizeof gImage - 1;
    const HMMIO file = mmioOpen(nullptr, &info, 0);
    if (file == nullptr) {
        EXPECT_EQ(info.wErrorRet, UINT{MMIOERR_OUTOFMEMORY});
    }
    return file;
}

MMRESULT gResult = 0;
// Leaves the process untouched, so that the call under test is the first to build its tables.
const auto kNothing = [] {};

TEST(PlatformOutOfMemory, EveryCallIsRefusedWholeOrDone) {
    // Nothing in this test body may call the platform before the loop: the children would inherit
    // the tables, and the "first" cases would no longer be first.
    const Case cases[] = {
        {"first MapLS", kNothing,
         [] {
             gFar = MapLS(gImage, sizeof gImage);
             return gFar != 0;
         },
         ExpectMapping},
        {"MapLS growing the table", [] { MapMany(511); },
         [] {
             gFar = MapLS(gImage, sizeof gImage);
             return gFar != 0;
         },
         ExpectMapping},
        {"first GlobalAlloc", kNothing,
         [] {
             gGlobal = GlobalAlloc(GHND, 64);
             return gGlobal != nullptr;
         },
         ExpectGlobal},
        {"first LocalAlloc", kNothing,
         [] {
             gLocal = LocalAlloc(LHND, 64);
             return gLocal != nullptr;
         },
         ExpectLocal},
        {"first PlatformRegisterModule", kNothing,
         [] {
             gModule = PlatformRegisterModule("Probe", kDialogs, 1);
             return gModule != nullptr;
         },
         [](bool done) {
             EXPECT_EQ(GetModuleHandle("Probe") != nullptr, done);
             PlatformUnregisterModule(gModule);
             RegisterProbe();
             EXPECT_TRUE(PlatformUnregisterModule(gModule));
         }},
        {"first CreateDialog", RegisterProbe,
         [] {
             gWindow = CreateDialog(gModule, MAKEINTRESOURCE(kDialog), nullptr, CountInit);
             return gWindow != nullptr;
         },
         [](bool done) {
             ExpectWindow(done);
             // Last, because ExpectWindow makes its second dialog from this module.
             EXPECT_TRUE(PlatformUnregisterModule(gModule));
         }},
        {"first PostMessage", kNothing, [] { return PostMessage(nullptr, WM_USER, 0, 0) != 0; },
         ExpectPost},
        {"PostMessage growing the queue",
         [] {
             // Fills the queue so that the next post must grow it. WM_NULL keeps these 64 apart
             // from the WM_USER that ExpectPost counts.
             for (int i = 0; i < 64; ++i) {
                 ASSERT_TRUE(PostMessage(nullptr, WM_NULL, 0, 0));
             }
         },
         [] { return PostMessage(nullptr, WM_USER, 0, 0) != 0; }, ExpectPost},
        {"first PostQuitMessage", kNothing,
         [] {
             PostQuitMessage(3);
             MSG msg;
             // PostQuitMessage returns nothing, so the queue is asked whether the message arrived.
             // PM_NOREMOVE leaves it there for the check to count.
             return PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
         },
         [](bool done) {
             EXPECT_EQ(TakeMessages(WM_QUIT), done ? 1 : 0);
             PostQuitMessage(3);
             EXPECT_EQ(TakeMessages(WM_QUIT), 1);
         }},
        {"first waveOutOpen",
         [] {
             // The capture device is needed because ExpectDevice reads its statistics; selecting
             // it here keeps its allocations out of the walk.
             ASSERT_EQ(PlatformSelectWaveBackend("capture", nullptr), MMSYSERR_NOERROR);
             MakeWindow();
         },
         [] {
             gResult = OpenDevice(&gDevice);
             return gResult == MMSYSERR_NOERROR;
         },
         [](bool) { ExpectDevice(gResult); }},
        {"first mmioOpen", kNothing,
         [] {
             gFile = OpenImage();
             return gFile != nullptr;
         },
         [](bool done) {
             // A refused open leaves gFile null, and closing null must report an invalid handle.
             EXPECT_EQ(mmioClose(gFile, 0), done ? 0u : UINT{MMIOERR_INVALIDHANDLE});
             gFile = OpenImage();
             ASSERT_NE(gFile, nullptr);
             EXPECT_EQ(mmioClose(gFile, 0), 0u);
         }},
        {"PlatformSelectWaveBackend of a file", kNothing,
         [] {
             // A path too long to be kept inside the device's string, so that selecting
             // allocates.
             gResult = PlatformSelectWaveBackend("file", kLongDevNull);
             return gResult == MMSYSERR_NOERROR;
         },
         [](bool done) {
             EXPECT_STREQ(PlatformSelectedWaveBackend(), done ? "file" : "none");
             if (!done) {
                 EXPECT_EQ(gResult, MMSYSERR_NOMEM);
                 EXPECT_EQ(PlatformSelectWaveBackend("file", kLongDevNull), MMSYSERR_NOERROR);
             }
             // Both outcomes end with no device selected, so the balances can be compared.
             EXPECT_EQ(PlatformSelectWaveBackend("none", nullptr), MMSYSERR_NOERROR);
         }},
        // Freeing and releasing.
        {"UnMapLS", [] { gFar = MapLS(gImage, sizeof gImage); },
         [] {
             UnMapLS(gFar);
             // Looked up while still armed, so finding that the pointer is gone may not allocate
             // either.
             return MapSL(gFar, 1) == nullptr;
         },
         [](bool) {}, false},
        {"GlobalFree and LocalFree",
         [] {
             gGlobal = GlobalAlloc(GHND, 8);
             gLocal = LocalAlloc(LHND, 8);
         },
         [] { return GlobalFree(gGlobal) == nullptr && LocalFree(gLocal) == nullptr; }, [](bool) {},
         false},
        {"DestroyWindow with owned windows",
         [] {
             MakeWindow();
             for (int i = 0; i < 3; ++i) {
                 // Owned by gWindow, so destroying that one window has three more to deal with.
                 ASSERT_NE(CreateDialog(gModule, MAKEINTRESOURCE(kDialog), gWindow, CountInit),
                           nullptr);
             }
         },
         [] { return DestroyWindow(gWindow) != 0; }, [](bool) {}, false},
        {"PlatformActivateApp and PlatformUnregisterModule",
         [] {
             // Both windows are left open on purpose: unregistering the module has to destroy them
             // without memory.
             MakeWindow();
             ASSERT_NE(CreateDialog(gModule, MAKEINTRESOURCE(kDialog), nullptr, CountInit),
                       nullptr);
         },
         [] {
             PlatformActivateApp(TRUE);
             return PlatformUnregisterModule(gModule) != 0;
         },
         [](bool) { EXPECT_FALSE(IsWindow(gWindow)); }, false},
        {"waveOutReset and waveOutClose",
         [] {
             ASSERT_EQ(PlatformSelectWaveBackend("capture", nullptr), MMSYSERR_NOERROR);
             MakeWindow();
             ASSERT_EQ(OpenDevice(&gDevice), MMSYSERR_NOERROR);
         },
         [] {
             return waveOutReset(gDevice) == MMSYSERR_NOERROR &&
                    waveOutClose(gDevice) == MMSYSERR_NOERROR;
         },
         [](bool) {}, false},
    };
    for (const Case& c : cases) {
        const int failures = EveryAllocationFails(c);
        if (c.allocates) {
            // Guards against an empty pass: a call that never met a failure would have proved
            // nothing. A result of -1 fails this and the other branch alike.
            EXPECT_GT(failures, 0) << c.what;
        } else {
            EXPECT_EQ(failures, 0) << c.what;
        }
    }
}

}  // namespace
