// Wave output through the waveOut calls: argument checks, the header life cycle, and the
// none, capture and file devices.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "orvane/platform/clock.h"
#include "orvane/platform/wavecapture.h"
#include "tests/platform/wave/wave_test_support.h"

namespace {

using wavetest::Buffers;
using wavetest::FixedFormat;
using wavetest::kSilence;
using wavetest::Take;

// Drives the waveOut calls against exchangeable backends and checks the returned codes, the flags
// left in the headers and the messages posted to a callback window. The selected backend is shared
// by the whole process, so a test leaves "none" behind, and the device must be closed before that.
// With the capture device a test decides itself when buffers finish; with the file device time
// decides: the test moves a virtual clock, the next call lets the device catch up, and the file is
// compared with samples and silence worked out from the same milliseconds. What would end or limit
// the process runs in a child.
constexpr UINT kHeader = sizeof(WAVEHDR);

// Points at the same object seen as its leading WAVEFORMAT part. The bit depth lies behind that
// part, and the open call checks it too, so only a whole PCMWAVEFORMAT may be passed, and it must
// outlive the use of the pointer.
const WAVEFORMAT* AsFormat(const PCMWAVEFORMAT& format) {
    return reinterpret_cast<const WAVEFORMAT*>(&format);
}

// Opens through the mapper in the one accepted format. A null window selects CALLBACK_NULL, so the
// device then has nobody to send messages to; any other window gets the open, done and close
// messages.
MMRESULT OpenFixed(HWAVEOUT* device, HWND window) {
    const PCMWAVEFORMAT format = FixedFormat();
    return waveOutOpen(device, WAVE_MAPPER, AsFormat(format), reinterpret_cast<uintptr_t>(window),
                       0, window != nullptr ? CALLBACK_WINDOW : CALLBACK_NULL);
}

// A snapshot: counts that should include a later call need a new Stats(). The tests compare with
// small absolute numbers, such as one open, so they rely on the counts starting from zero with the
// selection in SetUp.
CaptureStats Stats() {
    CaptureStats stats;
    PlatformCaptureGetStats(&stats);
    return stats;
}

std::vector<BYTE> Captured() {
    // Sized from the statistics first, then filled from offset 0, so the result covers all that
    // was written since the selection, finished or not.
    std::vector<BYTE> bytes(Stats().bytes);
    PlatformCaptureCopy(0, bytes.data(), static_cast<DWORD>(bytes.size()));
    return bytes;
}

// ---- Choosing the backend ---------------------------------------------------------------

TEST(WaveBackends, NoneIsTheDefaultAndHasNoDevice) {
    // Nothing is selected here first, so this also holds only while the tests run earlier in the
    // same process put "none" back.
    EXPECT_STREQ(PlatformSelectedWaveBackend(), "none");
    EXPECT_EQ(waveOutGetNumDevs(), 0u);
    HWAVEOUT device = nullptr;
    const PCMWAVEFORMAT format = FixedFormat();
    // Without a device even a query, which opens nothing, is refused, and with the same code as a
    // real open.
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, AsFormat(format), 0, 0, WAVE_FORMAT_QUERY),
              MMSYSERR_NODRIVER);
    EXPECT_EQ(OpenFixed(&device, nullptr), MMSYSERR_NODRIVER);
    EXPECT_EQ(device, nullptr);
}

TEST(WaveBackends, TheBuiltInBackendsAreListed) {
    std::vector<std::string> names;
    // The list has no count: indexes run from 0 until a null name ends it.
    for (UINT i = 0; PlatformWaveBackendName(i) != nullptr; ++i) {
        names.emplace_back(PlatformWaveBackendName(i));
    }
    // Only the presence of these four is checked, so their order and further entries may change
    // freely.
    for (const char* name : {"none", "file", "capture", "discard"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
}

TEST(WaveBackends, AFailedSelectionLeavesNoDevice) {
    // A working backend comes first, so the next lines show that a failed selection drops it
    // instead of keeping it.
    ASSERT_EQ(PlatformSelectWaveBackend("capture", nullptr), MMSYSERR_NOERROR);
    EXPECT_EQ(PlatformSelectWaveBackend("speaker", nullptr), MMSYSERR_NODRIVER);
    EXPECT_STREQ(PlatformSelectedWaveBackend(), "none");
    EXPECT_EQ(PlatformSelectWaveBackend(nullptr, nullptr), MMSYSERR_NODRIVER);
    // A known backend with a missing path is a parameter error, whether the path is null or empty;
    // an unknown or null name is MMSYSERR_NODRIVER.
    EXPECT_EQ(PlatformSelectWaveBackend("file", nullptr), MMSYSERR_INVALPARAM);
    EXPECT_EQ(PlatformSelectWaveBackend("file", ""), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutGetNumDevs(), 0u);
}

TEST(WaveBackends, TheBackendCannotChangeWhileADeviceIsOpen) {
    ASSERT_EQ(PlatformSelectWaveBackend("capture", nullptr), MMSYSERR_NOERROR);
    HWAVEOUT device = nullptr;
    ASSERT_EQ(OpenFixed(&device, nullptr), MMSYSERR_NOERROR);
    // Unlike a selection that fails for its name or path, one refused because of an open device
    // changes nothing: "capture" stays selected and the handle stays good.
    EXPECT_EQ(PlatformSelectWaveBackend("none", nullptr), MMSYSERR_ALLOCATED);
    EXPECT_STREQ(PlatformSelectedWaveBackend(), "capture");
    ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    EXPECT_EQ(PlatformSelectWaveBackend("none", nullptr), MMSYSERR_NOERROR);
}

TEST(WaveBackends, OnlyTheSdlDeviceLoadsSdl) {
    // A process that renders or tests maps none of SDL's libraries (nor what they bring).
    for (const char* name : {"none", "capture", "file", "none"}) {
        // The path goes to each backend alike, though only "file" makes something of it. The
        // closing "none" ends that file and leaves the default for the next test.
        ASSERT_EQ(PlatformSelectWaveBackend(name, "only-sdl-loads-sdl.wav"), MMSYSERR_NOERROR);
        HWAVEOUT device = nullptr;
        const PCMWAVEFORMAT format = FixedFormat();
        // The open may fail, as it does for "none". Where it works the device is really opened, so
        // a library loaded as late as the open would be noticed as well.
        if (waveOutOpen(&device, WAVE_MAPPER, AsFormat(format), 0, 0, CALLBACK_NULL) ==
            MMSYSERR_NOERROR) {
            EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
        }
        EXPECT_FALSE(wavetest::LibraryLoaded("libSDL2")) << "after selecting " << name;
    }
    // Removed only after the loop, when the last selection has ended the file.
    std::remove("only-sdl-loads-sdl.wav");
}

// ---- Opening ------------------------------------------------------------------------------

class CaptureTest : public ::testing::Test {
  protected:
    // A failed ASSERT here skips the test body but not TearDown, which is why the members start as
    // null and TearDown checks them.
    void SetUp() override {
        ASSERT_EQ(PlatformSelectWaveBackend("capture", nullptr), MMSYSERR_NOERROR);
        window_ = wavetest::MakeCallbackWindow();
        ASSERT_NE(window_, nullptr);
    }

    // Leaves no device open, no window and none of its messages behind for the next test. A
    // handle the test closed itself is refused here, which changes nothing.
    void TearDown() override {
        if (device_ != nullptr) {
            // The reset must come first: a close with buffers still queued answers
            // WAVERR_STILLPLAYING, and the device would stay open into the next test.
            waveOutReset(device_);
            waveOutClose(device_);
        }
        // A test may have destroyed the window itself.
        if (window_ != nullptr && IsWindow(window_)) {
            DestroyWindow(window_);
        }
        // Comes after the close, because a selection with a device open is refused with
        // MMSYSERR_ALLOCATED.
        PlatformSelectWaveBackend("none", nullptr);
    }

    // Opens as the sound service does: query through the mapper, then open for the window.
    void OpenLikeTheService() {
        // The query passes no handle pointer, which is allowed only for a query. The open message
        // is taken off the queue at the end, so that tests which later expect an empty queue or
        // count messages start from nothing.
        const PCMWAVEFORMAT format = FixedFormat();
        ASSERT_EQ(waveOutGetNumDevs(), 1u);
        ASSERT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, AsFormat(format), 0, 0, WAVE_FORMAT_QUERY),
                  MMSYSERR_NOERROR);
        ASSERT_EQ(OpenFixed(&device_, window_), MMSYSERR_NOERROR);
        ASSERT_EQ(Take(MM_WOM_OPEN).size(), 1u);
    }

    HWND window_ = nullptr;
    // Buffers made in a test body are destroyed before TearDown runs, so a test has its queued
    // buffers returned, by a reset or by playing out, before it ends.
    HWAVEOUT device_ = nullptr;
};

TEST_F(CaptureTest, OpenRefusesWhatItCannotDo) {
    // One open call: change alters a fresh copy of the accepted format, and the other members are
    // the arguments. The lambdas capture nothing, so they fit a plain function pointer.
    struct Case {
        const char* what;
        void (*change)(PCMWAVEFORMAT&);
        UINT deviceId;
        DWORD flags;
        bool windowCallback;
        MMRESULT expected;
    };
    // Each case departs from a good call in one point, so the code it gets can be put down to that
    // point. The derived fields count too: one 8-bit channel at 11025 Hz means 11025 bytes per
    // second and a block of 1, so 22050 or 2 is refused although rate and channels are right.
    const Case cases[] = {
        {"stereo", [](PCMWAVEFORMAT& f) { f.wf.nChannels = 2; }, WAVE_MAPPER, 0, false,
         WAVERR_BADFORMAT},
        {"16 bits", [](PCMWAVEFORMAT& f) { f.wBitsPerSample = 16; }, WAVE_MAPPER, 0, false,
         WAVERR_BADFORMAT},
        {"22050 Hz", [](PCMWAVEFORMAT& f) { f.wf.nSamplesPerSec = 22050; }, WAVE_MAPPER, 0, false,
         WAVERR_BADFORMAT},
        {"not PCM", [](PCMWAVEFORMAT& f) { f.wf.wFormatTag = 2; }, WAVE_MAPPER, 0, false,
         WAVERR_BADFORMAT},
        {"bytes per second", [](PCMWAVEFORMAT& f) { f.wf.nAvgBytesPerSec = 22050; }, WAVE_MAPPER, 0,
         false, WAVERR_BADFORMAT},
        {"block alignment", [](PCMWAVEFORMAT& f) { f.wf.nBlockAlign = 2; }, WAVE_MAPPER, 0, false,
         WAVERR_BADFORMAT},
        {"query a bad format", [](PCMWAVEFORMAT& f) { f.wf.nChannels = 2; }, WAVE_MAPPER,
         WAVE_FORMAT_QUERY, false, WAVERR_BADFORMAT},
        {"device 1", [](PCMWAVEFORMAT&) {}, 1, 0, false, MMSYSERR_BADDEVICEID},
        {"unknown flag", [](PCMWAVEFORMAT&) {}, WAVE_MAPPER, 0x0008, false, MMSYSERR_INVALFLAG},
        {"function callback", [](PCMWAVEFORMAT&) {}, WAVE_MAPPER, CALLBACK_FUNCTION, false,
         MMSYSERR_INVALFLAG},
        {"window callback without a window", [](PCMWAVEFORMAT&) {}, WAVE_MAPPER, CALLBACK_WINDOW,
         false, MMSYSERR_INVALPARAM},
    };
    for (const Case& c : cases) {
        PCMWAVEFORMAT format = FixedFormat();
        c.change(format);
        HWAVEOUT device = nullptr;
        // The number 12345 is no window's handle, which the CALLBACK_WINDOW case needs in order to
        // fail.
        const uintptr_t callback = c.windowCallback ? reinterpret_cast<uintptr_t>(window_) : 12345;
        EXPECT_EQ(waveOutOpen(&device, c.deviceId, AsFormat(format), callback, 0, c.flags),
                  c.expected)
            << c.what;
        EXPECT_EQ(device, nullptr) << c.what;
    }
    const PCMWAVEFORMAT format = FixedFormat();
    // Flags of 0 ask for a real open, so a null handle pointer is an error here, where a query
    // accepts it.
    EXPECT_EQ(waveOutOpen(nullptr, 0, AsFormat(format), 0, 0, 0), MMSYSERR_INVALPARAM);
    HWAVEOUT device = nullptr;
    EXPECT_EQ(waveOutOpen(&device, 0, nullptr, 0, 0, 0), MMSYSERR_INVALPARAM);
    // Neither the refused opens nor the refused query reached the device's count.
    EXPECT_EQ(Stats().opens, 0u);
}

TEST_F(CaptureTest, TheDeviceOpensOnceAtATimeButAnswersQueries) {
    OpenLikeTheService();
    HWAVEOUT second = nullptr;
    // The refusal leaves the caller's handle null and the first device open.
    EXPECT_EQ(OpenFixed(&second, window_), MMSYSERR_ALLOCATED);
    EXPECT_EQ(second, nullptr);
    const PCMWAVEFORMAT format = FixedFormat();
    // A query asks only about the format, so the device being in use does not matter and the open
    // count stays at 1.
    EXPECT_EQ(waveOutOpen(nullptr, 0, AsFormat(format), 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    EXPECT_EQ(Stats().opens, 1u);
}

// ---- The header life cycle -----------------------------------------------------------------

TEST_F(CaptureTest, HeadersMustBePreparedAndWrittenOnlyOnce) {
    OpenLikeTheService();
    Buffers buffers(1, 64);
    WAVEHDR* header = buffers.header(0);
    // The flags in the header carry its state: unprepared, prepared, queued, done. This write
    // comes before the preparation and must not queue anything.
    EXPECT_EQ(waveOutWrite(device_, header, kHeader), WAVERR_UNPREPARED);
    ASSERT_EQ(waveOutPrepareHeader(device_, header, kHeader), MMSYSERR_NOERROR);
    EXPECT_EQ(header->dwFlags, WHDR_PREPARED);
    // Preparing an already prepared header succeeds, which lets a caller prepare before each
    // write.
    EXPECT_EQ(waveOutPrepareHeader(device_, header, kHeader), MMSYSERR_NOERROR);

    ASSERT_EQ(waveOutWrite(device_, header, kHeader), MMSYSERR_NOERROR);
    EXPECT_EQ(header->dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
    // While the header is in the queue the device owns it, so writing, preparing and unpreparing
    // are all refused until it comes back.
    EXPECT_EQ(waveOutWrite(device_, header, kHeader), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutPrepareHeader(device_, header, kHeader), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(device_, header, kHeader), WAVERR_STILLPLAYING);
    EXPECT_EQ(Stats().queued, 1u) << "the refused write queued nothing";

    // Asks for more than there is: the result is the number really returned, 1 of the 5.
    ASSERT_EQ(PlatformCaptureComplete(5), 1u);
    EXPECT_EQ(header->dwFlags, WHDR_PREPARED | WHDR_DONE);
    ASSERT_EQ(waveOutUnprepareHeader(device_, header, kHeader), MMSYSERR_NOERROR);
    // Unpreparing clears only the prepared flag, so the done flag from the last playing stays.
    // Doing it twice is no error, but a new write needs a new preparation.
    EXPECT_EQ(header->dwFlags, WHDR_DONE);
    EXPECT_EQ(waveOutUnprepareHeader(device_, header, kHeader), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutWrite(device_, header, kHeader), WAVERR_UNPREPARED);
}

TEST_F(CaptureTest, MalformedHeadersAreRefused) {
    OpenLikeTheService();
    Buffers buffers(1, 64);
    WAVEHDR* header = buffers.header(0);
    EXPECT_EQ(waveOutPrepareHeader(device_, nullptr, kHeader), MMSYSERR_INVALPARAM);
    // The size argument must agree with the header type, or the call is refused before the header
    // is used.
    EXPECT_EQ(waveOutPrepareHeader(device_, header, 32), MMSYSERR_INVALPARAM);
    header->lpData = nullptr;
    EXPECT_EQ(waveOutPrepareHeader(device_, header, kHeader), MMSYSERR_INVALPARAM);
    // The flag is set by hand because the preparation was refused; without it the write would stop
    // at WAVERR_UNPREPARED and not get as far as the null data pointer.
    header->dwFlags = WHDR_PREPARED;
    EXPECT_EQ(waveOutWrite(device_, header, kHeader), MMSYSERR_INVALPARAM);
    EXPECT_EQ(Stats().writes, 0u);
}

TEST_F(CaptureTest, AClosedOrMadeUpHandleIsRefusedEverywhere) {
    OpenLikeTheService();
    // The member keeps the closed handle on purpose: it is the first of the bad handles below.
    ASSERT_EQ(waveOutClose(device_), MMSYSERR_NOERROR);
    Buffers buffers(1, 8);
    // Three ways to be wrong: a handle that was once good, null, and a live handle of another
    // kind, the window's.
    for (HWAVEOUT bad :
         {device_, static_cast<HWAVEOUT>(nullptr), reinterpret_cast<HWAVEOUT>(window_)}) {
        EXPECT_EQ(waveOutPrepareHeader(bad, buffers.header(0), kHeader), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutWrite(bad, buffers.header(0), kHeader), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutUnprepareHeader(bad, buffers.header(0), kHeader), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutReset(bad), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutClose(bad), MMSYSERR_INVALHANDLE);
    }
    HWAVEOUT reopened = nullptr;
    ASSERT_EQ(OpenFixed(&reopened, nullptr), MMSYSERR_NOERROR);
    // If the value came back, a caller holding the old handle would reach the new device with it.
    EXPECT_NE(reopened, device_) << "a device handle is not reused";
    EXPECT_EQ(waveOutClose(reopened), MMSYSERR_NOERROR);
}

// ---- The buffer cycle as the sound service runs it ---------------------------------------------

TEST_F(CaptureTest, BuffersComeBackInOrderAndResetReturnsTheRestAtOnce) {
    OpenLikeTheService();
    Buffers buffers(4, 100);
    // Four are prepared but only three written, so the end of the test can show that a header
    // never queued is unprepared just like the returned ones.
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(waveOutPrepareHeader(device_, buffers.header(i), kHeader), MMSYSERR_NOERROR);
    }
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(waveOutWrite(device_, buffers.header(i), kHeader), MMSYSERR_NOERROR);
    }
    // The capture takes the bytes at the write, so all 300 are there although no buffer has
    // finished yet.
    EXPECT_EQ(Captured(), buffers.Joined(0, 3));

    ASSERT_EQ(PlatformCaptureComplete(1), 1u);
    std::vector<MSG> done = Take(MM_WOM_DONE);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].hwnd, window_);
    // The message names the device in wParam and the finished header in lParam, which is how a
    // receiver finds the buffer to fill again.
    EXPECT_EQ(done[0].wParam, reinterpret_cast<WPARAM>(device_));
    EXPECT_EQ(done[0].lParam, reinterpret_cast<LPARAM>(buffers.header(0)));

    // A refused close has no side effect: the device stays open with both remaining buffers
    // queued, and it is the reset that makes the close possible.
    EXPECT_EQ(waveOutClose(device_), WAVERR_STILLPLAYING);
    EXPECT_TRUE(Stats().open);
    ASSERT_EQ(waveOutReset(device_), MMSYSERR_NOERROR);
    done = Take(MM_WOM_DONE);
    ASSERT_EQ(done.size(), 2u);
    // The reset returns the waiting buffers in the order they were written, not in one unordered
    // batch.
    EXPECT_EQ(done[0].lParam, reinterpret_cast<LPARAM>(buffers.header(1)));
    EXPECT_EQ(done[1].lParam, reinterpret_cast<LPARAM>(buffers.header(2)));
    EXPECT_EQ(Stats().queued, 0u);
    EXPECT_EQ(Stats().resets, 1u);
    ASSERT_EQ(waveOutReset(device_), MMSYSERR_NOERROR);
    EXPECT_TRUE(Take(MM_WOM_DONE).empty()) << "a second reset has nothing to return";

    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(waveOutUnprepareHeader(device_, buffers.header(i), kHeader), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveOutClose(device_), MMSYSERR_NOERROR);
    const std::vector<MSG> closed = Take(MM_WOM_CLOSE);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].wParam, reinterpret_cast<WPARAM>(device_));
    EXPECT_EQ(Stats().closes, 1u);
}

TEST_F(CaptureTest, QueuedBuffersAreTheWrittenOnesNotYetReturned) {
    EXPECT_EQ(PlatformWaveQueuedBuffers(), 0u) << "no device open";
    OpenLikeTheService();
    EXPECT_EQ(PlatformWaveQueuedBuffers(), 0u);
    Buffers buffers(3, 10);
    for (size_t i = 0; i < 3; ++i) {
        waveOutPrepareHeader(device_, buffers.header(i), kHeader);
        waveOutWrite(device_, buffers.header(i), kHeader);
    }
    // The refused second write of a queued buffer must not raise the count, which stays at 3
    // rather than 4.
    EXPECT_EQ(waveOutWrite(device_, buffers.header(0), kHeader), WAVERR_STILLPLAYING);
    EXPECT_EQ(PlatformWaveQueuedBuffers(), 3u);
    ASSERT_EQ(PlatformCaptureComplete(1), 1u);
    EXPECT_EQ(PlatformWaveQueuedBuffers(), 2u);
    // A reset takes the count to zero at once, without waiting for a completion.
    ASSERT_EQ(waveOutReset(device_), MMSYSERR_NOERROR);
    EXPECT_EQ(PlatformWaveQueuedBuffers(), 0u);
    ASSERT_EQ(waveOutClose(device_), MMSYSERR_NOERROR);
    EXPECT_EQ(PlatformWaveQueuedBuffers(), 0u);
}

TEST_F(CaptureTest, BuffersAreReturnedButNotReportedToADestroyedWindow) {
    OpenLikeTheService();
    Buffers buffers(3, 10);
    for (size_t i = 0; i < 3; ++i) {
        waveOutPrepareHeader(device_, buffers.header(i), kHeader);
        waveOutWrite(device_, buffers.header(i), kHeader);
    }
    ASSERT_EQ(PlatformCaptureComplete(1), 1u);  // posted before the window goes
    ASSERT_TRUE(DestroyWindow(window_));
    // The two buffers still queued are returned now, when there is no window left to tell; the
    // reset must still succeed and mark them.
    ASSERT_EQ(waveOutReset(device_), MMSYSERR_NOERROR);
    for (size_t i = 0; i < 3; ++i) {
        // Both bits are masked together, so this checks that the done flag is set and also that
        // the queued flag is gone.
        EXPECT_EQ(buffers.header(i)->dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
        EXPECT_EQ(waveOutUnprepareHeader(device_, buffers.header(i), kHeader), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(waveOutClose(device_), MMSYSERR_NOERROR);
    MSG msg;
    // Looks for any message at all: the done message posted earlier must have gone with its
    // window, and the reset and close must have added none.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(CaptureTest, ADeviceWithoutCallbackPostsNothing) {
    // A null window means CALLBACK_NULL, although the fixture's window exists and could receive
    // messages.
    ASSERT_EQ(OpenFixed(&device_, nullptr), MMSYSERR_NOERROR);
    Buffers buffers(1, 10);
    waveOutPrepareHeader(device_, buffers.header(0), kHeader);
    waveOutWrite(device_, buffers.header(0), kHeader);
    waveOutReset(device_);
    EXPECT_EQ(buffers.header(0)->dwFlags & WHDR_DONE, WHDR_DONE);
    waveOutClose(device_);
    MSG msg;
    // Covers the open and close messages as well as the done message; the header's flag is then
    // the only sign that the buffer came back.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

// ---- The file device ---------------------------------------------------------------------------

constexpr size_t kSamplesAt = 44;

// The samples due by ms milliseconds after the device's first open.
size_t SamplesBy(size_t ms) {
    // Rounds down to whole samples: 1 ms gives 11, 92 ms gives 1014 and 93 ms gives 1025, so a
    // buffer of 1024 samples has played at 93 ms but not at 92. Times are converted from the first
    // open, not step by step, so the rounding does not add up.
    return ms * 11025 / 1000;
}

// Adds silence to the expected samples up to those due by ms milliseconds. Not inlined: with
// the sizes of a test's buffers in view, GCC 12 takes the growing copy inside vector::resize
// for an access past the old end.
[[gnu::noinline]] void SilenceUntil(std::vector<BYTE>& expected, size_t ms) {
    // The time gives the total length, not the length to add. It must not lie before the end of
    // the samples already there, because resize would then cut them off.
    expected.resize(SamplesBy(ms), kSilence);
}

// Reuses the capture fixture's members, opening and clean-up, but with the file backend and a
// clock that moves only when a test says so.
class FileTest : public CaptureTest {
  protected:
    // Replaces the base SetUp without calling it, since that would select "capture". The virtual
    // clock comes first, so the device's times start from kStart.
    void SetUp() override {
        PlatformUseVirtualClock(kStart);
        path_ = wavetest::TestFile(".wav");
        std::remove(path_.c_str());  // a file left by an earlier run
        ASSERT_EQ(PlatformSelectWaveBackend("file", path_.c_str()), MMSYSERR_NOERROR);
        window_ = wavetest::MakeCallbackWindow();
    }

    void TearDown() override {
        // The base closes the device and ends the file, and both look at the time, so the virtual
        // clock is given up only afterwards.
        CaptureTest::TearDown();
        PlatformUseRealClock();
    }

    // Takes milliseconds after the start, not after the last call. It only sets the clock: the
    // device catches up at the next call that asks it, such as a message peek, a close or a count
    // of its queue.
    void At(DWORD ms) { PlatformSetClock(kStart + ms); }

    void Write(Buffers& buffers, size_t i) {
        // Preparing on each write lets a test write the same buffer again after its return.
        ASSERT_EQ(waveOutPrepareHeader(device_, buffers.header(i), kHeader), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(device_, buffers.header(i), kHeader), MMSYSERR_NOERROR);
    }

    // The headers returned so far, by the message loop's asking.
    std::vector<const WAVEHDR*> Returned() {
        // The peek gives the device its chance to return what has played, and PM_NOREMOVE leaves
        // the messages for Take to collect. A header is reported once, so a second call at the
        // same time gives nothing.
        MSG ignored;
        PeekMessage(&ignored, nullptr, 0, 0, PM_NOREMOVE);
        std::vector<const WAVEHDR*> headers;
        for (const MSG& msg : Take(MM_WOM_DONE)) {
            headers.push_back(reinterpret_cast<const WAVEHDR*>(msg.lParam));
        }
        return headers;
    }

    // The file's samples, after checking its header.
    std::vector<BYTE> Samples() {
        const std::vector<BYTE> file = wavetest::ReadFile(path_);
        // EXPECT does not stop the function, so the early return below keeps the header reads
        // inside a file that is missing or too short.
        EXPECT_GE(file.size(), kSamplesAt);
        if (file.size() < kSamplesAt) {
            return {};
        }
        // The count of sample bytes, which the other sizes are checked against. It leaves out the
        // pad byte.
        const uint32_t data = wavetest::Little32(file, 40);
        EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
        EXPECT_EQ(std::memcmp(file.data() + 8, "WAVEfmt ", 8), 0);
        EXPECT_EQ(wavetest::Little32(file, 16), 16u);
        const PCMWAVEFORMAT fixed = FixedFormat();
        // The format block in the file has the same 16 bytes as the structure the device was
        // opened with, so they are compared as a whole.
        EXPECT_EQ(std::memcmp(file.data() + 20, &fixed, sizeof fixed), 0);
        EXPECT_EQ(std::memcmp(file.data() + 36, "data", 4), 0);
        // The RIFF size covers all that follows its own first 8 bytes, and data of odd length is
        // padded to an even one. With 11 samples that is 36 + 11 + 1 = 48, in a file of 44 + 11 +
        // 1 = 56 bytes.
        EXPECT_EQ(wavetest::Little32(file, 4), 36 + data + (data & 1));
        EXPECT_EQ(file.size(), kSamplesAt + data + (data & 1));
        return std::vector<BYTE>(file.begin() + kSamplesAt, file.begin() + kSamplesAt + data);
    }

    // Not zero, so that a test can also set the clock back before the start.
    static constexpr DWORD kStart = 1000;
    std::string path_;
};

TEST_F(FileTest, ABufferReturnsWhenItsPlayingTimeHasPassed) {
    OpenLikeTheService();
    Buffers buffers(2, 1024);  // 92.9 ms each
    Write(buffers, 0);
    Write(buffers, 1);
    // At 92 ms 1014 of the 1024 samples are due, at 93 ms 1025. The second buffer follows without
    // a pause and ends at sample 2048, between 185 ms (2039) and 186 ms (2050).
    At(92);
    EXPECT_TRUE(Returned().empty());
    At(93);
    EXPECT_EQ(Returned(), (std::vector<const WAVEHDR*>{buffers.header(0)}));
    At(185);
    EXPECT_TRUE(Returned().empty());
    At(186);
    EXPECT_EQ(Returned(), (std::vector<const WAVEHDR*>{buffers.header(1)}));
}

TEST_F(FileTest, QueuedBuffersCountsWhatHasNotPlayedByNow) {
    OpenLikeTheService();
    Buffers buffers(2, 1024);  // 92.9 ms each
    Write(buffers, 0);
    Write(buffers, 1);
    EXPECT_EQ(PlatformWaveQueuedBuffers(), 2u);
    At(93);
    EXPECT_EQ(PlatformWaveQueuedBuffers(), 1u) << "without the message loop's asking";
    // Take is used directly, without a peek, so the message can only come from the count itself
    // having brought the device up to date.
    EXPECT_EQ(Take(MM_WOM_DONE).size(), 1u) << "the played buffer is returned";
    At(186);
    EXPECT_EQ(PlatformWaveQueuedBuffers(), 0u);
    ASSERT_EQ(waveOutClose(device_), MMSYSERR_NOERROR);
    EXPECT_EQ(PlatformWaveQueuedBuffers(), 0u);
}

TEST_F(FileTest, TheFileHoldsWhatTheDevicePlayedWithSilenceWhereNothingWasQueued) {
    OpenLikeTheService();
    // The first two buffers play back to back and end at sample 1500, about 136 ms. The third
    // starts at 300 ms, sample 3307, leaving 1807 samples of silence between, and 1003 more follow
    // it up to 400 ms.
    Buffers a(1, 1000), b(1, 500), c(1, 100);
    Write(a, 0);
    Write(b, 0);
    At(200);
    EXPECT_EQ(Returned().size(), 2u);
    At(300);
    Write(c, 0);
    At(400);
    EXPECT_EQ(Returned().size(), 1u);
    ASSERT_EQ(waveOutClose(device_), MMSYSERR_NOERROR);

    std::vector<BYTE> expected = a.Joined(0, 1);
    expected.insert(expected.end(), b.data(0).begin(), b.data(0).end());
    SilenceUntil(expected, 300);
    expected.insert(expected.end(), c.data(0).begin(), c.data(0).end());
    SilenceUntil(expected, 400);
    EXPECT_EQ(Samples(), expected);
    // The silence after the last buffer is not counted, because no buffer came after it.
    EXPECT_EQ(PlatformWaveUnderruns(), 1u) << "one gap, between b and c";
}

TEST_F(FileTest, AnOddSampleCountGetsAPadByte) {
    OpenLikeTheService();
    Buffers a(1, 3);
    Write(a, 0);
    // Three samples and 8 of silence make 11, an odd number; Samples() checks the pad byte through
    // the file's size and does not return it.
    At(1);  // 11 samples
    ASSERT_EQ(waveOutClose(device_), MMSYSERR_NOERROR);
    std::vector<BYTE> expected = a.data(0);
    expected.resize(11, kSilence);
    EXPECT_EQ(Samples(), expected);
}

TEST_F(FileTest, ResetCutsTheBufferThatIsPlaying) {
    OpenLikeTheService();
    Buffers a(1, 2048);
    Write(a, 0);
    At(100);
    // At 100 ms 1102 of the 2048 samples have played. The reset returns the buffer and the other
    // 946 must not reach the file.
    ASSERT_EQ(waveOutReset(device_), MMSYSERR_NOERROR);
    EXPECT_EQ(Take(MM_WOM_DONE).size(), 1u);
    At(150);
    ASSERT_EQ(waveOutClose(device_), MMSYSERR_NOERROR);
    std::vector<BYTE> expected(a.data(0).begin(), a.data(0).begin() + SamplesBy(100));
    SilenceUntil(expected, 150);
    EXPECT_EQ(Samples(), expected);
    // Silence from the reset to the close is no underrun here, since no later buffer ended it.
    EXPECT_EQ(PlatformWaveUnderruns(), 0u);
}

TEST_F(FileTest, CloseWaitsForQueuedBuffersUnlessTheyHavePlayed) {
    OpenLikeTheService();
    Buffers a(1, 1024);
    Write(a, 0);
    At(50);
    // At 50 ms only 551 of the 1024 samples are due, so the close is refused and the buffer goes
    // on playing.
    EXPECT_EQ(waveOutClose(device_), WAVERR_STILLPLAYING);
    At(93);
    // The close first brings the device up to the present time, finds the queue empty and
    // succeeds, still sending the done message.
    EXPECT_EQ(waveOutClose(device_), MMSYSERR_NOERROR) << "played out, though nobody asked";
    EXPECT_EQ(Take(MM_WOM_DONE).size(), 1u);
    std::vector<BYTE> expected = a.data(0);
    SilenceUntil(expected, 93);
    EXPECT_EQ(Samples(), expected);
}

TEST_F(FileTest, TheTimeBeforeTheFirstBufferIsSilence) {
    OpenLikeTheService();
    Buffers a(1, 100);
    // The first write comes 50 ms after the open, so 551 samples of silence lead and the buffer
    // lies at 551 to 650.
    At(50);
    Write(a, 0);
    At(100);
    ASSERT_EQ(waveOutClose(device_), MMSYSERR_NOERROR);
    std::vector<BYTE> expected;
    SilenceUntil(expected, 50);
    expected.insert(expected.end(), a.data(0).begin(), a.data(0).end());
    SilenceUntil(expected, 100);
    EXPECT_EQ(Samples(), expected);
    // A device that has not yet been given a buffer has not run dry, so the silence at the start
    // is not counted.
    EXPECT_EQ(PlatformWaveUnderruns(), 0u);
}

TEST_F(FileTest, AReopenContinuesTheFileWithTheClosedTimeSilent) {
    OpenLikeTheService();
    Buffers a(1, 3), b(1, 5);
    Write(a, 0);
    At(1);
    ASSERT_EQ(waveOutClose(device_), MMSYSERR_NOERROR);
    std::vector<BYTE> expected = a.data(0);
    SilenceUntil(expected, 1);  // 11 samples and a pad byte
    EXPECT_EQ(Samples(), expected) << "a closed device leaves a complete file";

    // Places in the file are still counted from the first open: the second buffer starts at sample
    // 55125, and the 5 seconds before it are silence after the first 11 samples. That silence also
    // takes the place of the pad byte.
    At(5000);
    ASSERT_EQ(OpenFixed(&device_, window_), MMSYSERR_NOERROR);
    Write(b, 0);
    At(5001);
    ASSERT_EQ(waveOutClose(device_), MMSYSERR_NOERROR);
    SilenceUntil(expected, 5000);
    expected.insert(expected.end(), b.data(0).begin(), b.data(0).end());
    SilenceUntil(expected, 5001);
    EXPECT_EQ(Samples(), expected);
    EXPECT_EQ(PlatformWaveUnderruns(), 0u) << "a closed device is no gap";
}

TEST_F(FileTest, SelectingAgainEndsTheFileAtThatTime) {
    OpenLikeTheService();
    Buffers a(1, 20);
    Write(a, 0);
    At(10);
    ASSERT_EQ(waveOutClose(device_), MMSYSERR_NOERROR);
    // The file holds 110 samples after the close. Ending the selection at 500 ms fills it with
    // silence to 5512, and the selection at 900 ms must no longer touch it.
    At(500);
    ASSERT_EQ(PlatformSelectWaveBackend("none", nullptr), MMSYSERR_NOERROR);
    At(900);
    ASSERT_EQ(PlatformSelectWaveBackend("capture", nullptr), MMSYSERR_NOERROR);
    std::vector<BYTE> expected = a.data(0);
    SilenceUntil(expected, 500);
    EXPECT_EQ(Samples(), expected);
    EXPECT_EQ(PlatformWaveFileError(), 0) << "every write and the header went through";
}

TEST_F(FileTest, AProcessEndingWithTheDeviceOpenLeavesACompleteFile) {
    Buffers a(1, 20);
    // The block runs in a child process, while this process does not open the device, so what is
    // read below is the child's work. std::exit runs exit handlers but no TearDown, so the file
    // must be complete without a close. The buffer is made outside the block because the
    // comparison needs its samples here too.
    EXPECT_EXIT(
        {
            OpenLikeTheService();
            Write(a, 0);
            At(10);
            Returned();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::vector<BYTE> expected = a.data(0);
    SilenceUntil(expected, 10);
    EXPECT_EQ(Samples(), expected) << "what had played by the last update";
}

TEST_F(FileTest, ASelectionNeverOpenedMakesNoFile) {
    // Ends the selection made in SetUp; the file is made by the first open, and there was none.
    ASSERT_EQ(PlatformSelectWaveBackend("none", nullptr), MMSYSERR_NOERROR);
    EXPECT_TRUE(wavetest::ReadFile(path_).empty());
}

TEST_F(FileTest, ANewSelectionStartsANewFile) {
    OpenLikeTheService();
    Buffers a(1, 20);
    Write(a, 0);
    At(10);
    ASSERT_EQ(waveOutClose(device_), MMSYSERR_NOERROR);
    // Selects the same path again. The open and close that follow happen at one moment, so the new
    // file has a header and no samples, and the 110 samples of the old one are gone.
    ASSERT_EQ(PlatformSelectWaveBackend("file", path_.c_str()), MMSYSERR_NOERROR);
    ASSERT_EQ(OpenFixed(&device_, window_), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutClose(device_), MMSYSERR_NOERROR);
    EXPECT_TRUE(Samples().empty());
}

TEST_F(FileTest, AClockSetBackPlaysNothing) {
    OpenLikeTheService();
    Buffers a(1, 100);
    Write(a, 0);
    // Now lies 500 ms before the open. Taken as an unsigned difference that would be almost 50
    // days, so the device must treat it as no time passed.
    PlatformSetClock(kStart - 500);
    EXPECT_TRUE(Returned().empty());
    EXPECT_EQ(waveOutReset(device_), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(device_), MMSYSERR_NOERROR);
    // The reset cuts the buffer before its first sample, so the closed file holds only its header.
    EXPECT_TRUE(Samples().empty());
}

TEST_F(FileTest, AFileThatCannotBeMadeLeavesTheDeviceClosed) {
    // The selection succeeds because the path is not tried until the open, and so the device is
    // counted as present on the next line.
    ASSERT_EQ(PlatformSelectWaveBackend("file", "no-such-folder/out.wav"), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutGetNumDevs(), 1u);
    // The failed open must leave nothing behind: no handle, no open message and no device that
    // would block the next selection. The reason is kept for PlatformWaveFileError.
    EXPECT_EQ(OpenFixed(&device_, window_), MMSYSERR_ERROR);
    EXPECT_EQ(device_, nullptr);
    EXPECT_TRUE(Take(MM_WOM_OPEN).empty());
    EXPECT_EQ(PlatformWaveFileError(), ENOENT);
    EXPECT_EQ(PlatformSelectWaveBackend("none", nullptr), MMSYSERR_NOERROR) << "nothing is open";
}

TEST_F(FileTest, ALongFileCrossesTheWritersBufferAndAReopenIntact) {
    OpenLikeTheService();
    Buffers a(40, 8192), b(1, 3);  // 327,680 samples: more than one write's worth
    for (size_t i = 0; i < a.count(); ++i) {
        Write(a, i);
    }
    // The 327,680 samples end just before 29,722 ms, which is sample 327,685.
    At(29722);  // every buffer and 5 samples of silence: an odd count
    EXPECT_EQ(Returned().size(), a.count());
    ASSERT_EQ(waveOutClose(device_), MMSYSERR_NOERROR);
    std::vector<BYTE> expected = a.Joined(0, a.count());
    SilenceUntil(expected, 29722);
    EXPECT_EQ(Samples(), expected);

    At(40000);
    // The reopen starts from an odd sample count, so the pad byte stands where the silence up to
    // sample 441,000 must begin. The file ends at 441,011, odd again, and needs a new one.
    ASSERT_EQ(OpenFixed(&device_, window_), MMSYSERR_NOERROR);
    Write(b, 0);
    At(40001);
    ASSERT_EQ(waveOutClose(device_), MMSYSERR_NOERROR);
    SilenceUntil(expected, 40000);
    expected.insert(expected.end(), b.data(0).begin(), b.data(0).end());
    SilenceUntil(expected, 40001);
    EXPECT_EQ(Samples(), expected) << "the pad byte is written over, the sizes fixed up again";
    EXPECT_EQ(PlatformWaveFileError(), 0);
}

TEST_F(FileTest, OnTheRealClockAWaitForMessagesPlaysTheDevice) {
    // The device has no thread: a host sleeping in PlatformWaitMessage must still get its
    // buffers back as they play.
    PlatformUseRealClock();
    OpenLikeTheService();
    // Opened after the switch to the real clock, so the 9 ms pass by themselves and no call to At
    // is needed.
    Buffers a(1, 100);  // 9 ms
    Write(a, 0);
    const auto start = std::chrono::steady_clock::now();
    // The wait must end because of the done message, not because the 5 seconds ran out; the bound
    // of 2 seconds tells the two apart and leaves room for a busy machine.
    EXPECT_TRUE(PlatformWaitMessage(5000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(Take(MM_WOM_DONE).size(), 1u);
    ASSERT_EQ(waveOutClose(device_), MMSYSERR_NOERROR);
}

// The file's header claims no more than the bytes that follow it.
void ExpectHeaderWithinFile(const std::vector<BYTE>& file) {
    // ASSERT leaves the function here on a short file, which keeps the reads below in range and
    // the subtractions from wrapping.
    ASSERT_GE(file.size(), kSamplesAt);
    EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
    // The sizes may be smaller than the file, since a failed write can leave bytes that the header
    // does not count, so this is weaker than the exact check in Samples().
    EXPECT_LE(wavetest::Little32(file, 4), file.size() - 8);
    EXPECT_LE(wavetest::Little32(file, 40), file.size() - kSamplesAt);
}

TEST_F(FileTest, AFullDeviceIsReportedAndKeptUntilTheFileDeviceIsSelectedAgain) {
    // On Linux this device can be opened, but writes to it fail with ENOSPC.
    ASSERT_EQ(PlatformSelectWaveBackend("file", "/dev/full"), MMSYSERR_NOERROR);
    OpenLikeTheService();
    EXPECT_EQ(PlatformWaveFileError(), 0) << "nothing has been written yet";
    Buffers a(1, 100);
    Write(a, 0);
    // 30 seconds make 330,750 samples, mostly silence after the buffer's 100.
    At(30000);  // more than the writer holds back: a write fails while playing
    EXPECT_EQ(Returned().size(), 1u);
    EXPECT_EQ(PlatformWaveFileError(), ENOSPC);
    At(31000);
    // After the failure the device still takes buffers and returns them on time, so a program
    // playing sound does not hang on a full disk.
    Write(a, 0);
    At(32000);
    EXPECT_EQ(Returned().size(), 1u) << "the device goes on in time";
    ASSERT_EQ(waveOutClose(device_), MMSYSERR_NOERROR);
    At(33000);
    ASSERT_EQ(OpenFixed(&device_, window_), MMSYSERR_NOERROR) << "a reopen writes nothing";
    ASSERT_EQ(waveOutClose(device_), MMSYSERR_NOERROR);
    // The first failure is kept through a close, a reopen and a second close.
    EXPECT_EQ(PlatformWaveFileError(), ENOSPC);

    ASSERT_EQ(PlatformSelectWaveBackend("none", nullptr), MMSYSERR_NOERROR);
    EXPECT_EQ(PlatformWaveFileError(), ENOSPC) << "readable after the file has ended";
    ASSERT_EQ(PlatformSelectWaveBackend("capture", nullptr), MMSYSERR_NOERROR);
    EXPECT_EQ(PlatformWaveFileError(), ENOSPC);
    // Selecting the file device is what clears the error, not the selection of another backend;
    // the path need not be opened for that.
    ASSERT_EQ(PlatformSelectWaveBackend("file", path_.c_str()), MMSYSERR_NOERROR);
    EXPECT_EQ(PlatformWaveFileError(), 0) << "a new selection starts clean";
}

// Sets the hard limit along with the soft one, and an ordinary process cannot raise that again, so
// this may be called only in a child process.
void LimitFileSize(rlim_t bytes) {
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
}

TEST_F(FileTest, AFileThatStopsGrowingEndsWhereItStoodWithAHeaderClaimingNoMore) {
    constexpr rlim_t kLimit = 100000;  // bytes a file of this process may grow to
    // The limit and the ignored signal stay in the child. Ignoring SIGXFSZ turns a write past the
    // limit into an EFBIG error instead of the end of the process. The child reports the error
    // check through its exit code, and 60 seconds of samples, 661,500 bytes, go far past the
    // limit.
    EXPECT_EXIT(
        {
            LimitFileSize(kLimit);
            std::signal(SIGXFSZ, SIG_IGN);
            OpenLikeTheService();
            Buffers a(1, 100);
            Write(a, 0);
            At(60000);
            Returned();
            waveOutClose(device_);
            At(61000);
            OpenFixed(&device_, window_);
            Write(a, 0);
            At(62000);
            Returned();
            waveOutClose(device_);
            std::exit(PlatformWaveFileError() == EFBIG ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    const std::vector<BYTE> file = wavetest::ReadFile(path_);
    // The file is filled right up to the limit: 44 bytes of header and 99,956 samples.
    EXPECT_EQ(file.size(), kLimit) << "nothing was added after the failure, nor by the reopen";
    ExpectHeaderWithinFile(file);
}

TEST_F(FileTest, AFileWhoseHeaderCannotBeWrittenIsReported) {
    // A pipe takes the samples but cannot be gone back over to write the sizes.
    ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
    size_t drained = 0;
    // Opening a pipe for writing alone waits until somebody reads from it, so the reader runs in a
    // thread started before the device is opened.
    std::thread reader([&] {
        const int fd = open(path_.c_str(), O_RDONLY);
        char block[4096];
        // Reads until the writing end is closed, when read gives 0. If the open failed the loop is
        // skipped, before n is looked at.
        for (ssize_t n; fd >= 0 && (n = read(fd, block, sizeof block)) > 0;) {
            drained += static_cast<size_t>(n);
        }
        close(fd);
    });
    ASSERT_EQ(PlatformSelectWaveBackend("file", path_.c_str()), MMSYSERR_NOERROR);
    OpenLikeTheService();
    At(100);
    ASSERT_EQ(waveOutClose(device_), MMSYSERR_NOERROR);
    // Returns once the device has let go of the pipe at the close; only after it may this thread
    // read the count.
    reader.join();
    // The pipe has no reader any more, and a later open of the same name could wait on it.
    std::remove(path_.c_str());
    // 44 bytes of header and 1102 samples of silence, since no buffer was written.
    EXPECT_EQ(drained, kSamplesAt + SamplesBy(100)) << "the header and the samples";
    // The error that seeking on a pipe gives. The samples all arrived, so only the return to the
    // header can have failed.
    EXPECT_EQ(PlatformWaveFileError(), ESPIPE);
}

}  // namespace
