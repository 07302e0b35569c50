// The file device when memory runs out: each allocation of its first open fails in turn. The
// open is refused with MMSYSERR_NOMEM and nothing started (no file, no message), or it is done;
// the next try of the same selection works and leaves no failure behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "allocation_counter.h"
#include "orvane/platform/waveout.h"
#include "tests/platform/wave/wave_test_support.h"

namespace {

using orvane_testing::AllocationFailed;
using orvane_testing::FailAllocation;

TEST(WaveFileMemory, AnOpenWithoutMemoryIsRefusedAndStartsNothing) {
    const std::string path = wavetest::TestFile(".wav");
    const PCMWAVEFORMAT format = wavetest::FixedFormat();
    const auto* wf = reinterpret_cast<const WAVEFORMAT*>(&format);
    const HWND window = wavetest::MakeCallbackWindow();
    bool refusedForTheBuffer = false;
    std::remove(path.c_str());
    ASSERT_EQ(PlatformSelectWaveBackend("file", path.c_str()), MMSYSERR_NOERROR);
    for (uint64_t nth = 1;; ++nth) {
        ASSERT_LT(nth, 100u) << "the open never succeeds";
        HWAVEOUT device = nullptr;
        FailAllocation(nth);
        const MMRESULT opened = waveOutOpen(
            &device, WAVE_MAPPER, wf, reinterpret_cast<uintptr_t>(window), 0, CALLBACK_WINDOW);
        const bool failed = AllocationFailed();
        FailAllocation(0);
        if (!failed) {
            ASSERT_EQ(opened, MMSYSERR_NOERROR);
            EXPECT_EQ(wavetest::Take(MM_WOM_OPEN).size(), 1u);
            EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
            EXPECT_EQ(PlatformWaveFileError(), 0) << "the refused opens wrote nothing";
            EXPECT_EQ(wavetest::ReadFile(path).size(), 44u) << "a complete, empty file";
            break;
        }
        EXPECT_EQ(opened, MMSYSERR_NOMEM) << "allocation " << nth;
        EXPECT_EQ(device, nullptr);
        EXPECT_TRUE(wavetest::Take(MM_WOM_OPEN).empty());
        EXPECT_TRUE(wavetest::ReadFile(path).empty()) << "no file before its buffer";
        refusedForTheBuffer = refusedForTheBuffer || PlatformWaveFileError() == ENOMEM;
    }
    EXPECT_TRUE(refusedForTheBuffer) << "the write buffer's allocation was walked";
    EXPECT_EQ(PlatformSelectWaveBackend("none", nullptr), MMSYSERR_NOERROR);
    std::remove(path.c_str());
}

}  // namespace
