// PlatformSetWaveTap: every buffer written with its samples, every buffer returned with the
// times its samples played in the device's clock, what a reset cut and the gaps before it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "orvane/platform/clock.h"
#include "orvane/platform/wavecapture.h"
#include "orvane/platform/waveout.h"
#include "tests/platform/wave/wave_test_support.h"

namespace {

using wavetest::Buffers;

constexpr UINT kHeader = sizeof(WAVEHDR);
constexpr DWORD kStart = 1000;

struct Report {
    UINT event = 0;
    PLATFORMWAVEBUFFER buffer{};
    std::vector<BYTE> samples;  // PLATFORM_WAVE_WRITTEN: copied during the call
};

void Record(UINT event, const PLATFORMWAVEBUFFER* buffer, void* context) {
    Report report{event, *buffer, {}};
    if (buffer->samples != nullptr) {
        report.samples.assign(buffer->samples, buffer->samples + buffer->length);
    }
    static_cast<std::vector<Report>*>(context)->push_back(report);
}

class TapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PlatformUseVirtualClock(kStart);
        window_ = wavetest::MakeCallbackWindow();
        ASSERT_NE(window_, nullptr);
        PlatformSetWaveTap(Record, &reports_);
    }
    void TearDown() override {
        PlatformSetWaveTap(nullptr, nullptr);
        if (device_ != nullptr) {
            waveOutReset(device_);
            waveOutClose(device_);
        }
        PlatformSelectWaveBackend("none", nullptr);
        std::remove(path_.c_str());
        PlatformUseRealClock();
    }

    void Open(const char* backend) {
        path_ = wavetest::TestFile(".wav");
        ASSERT_EQ(PlatformSelectWaveBackend(backend, path_.c_str()), MMSYSERR_NOERROR);
        const PCMWAVEFORMAT format = wavetest::FixedFormat();
        ASSERT_EQ(waveOutOpen(&device_, WAVE_MAPPER, reinterpret_cast<const WAVEFORMAT*>(&format),
                              reinterpret_cast<uintptr_t>(window_), 0, CALLBACK_WINDOW),
                  MMSYSERR_NOERROR);
    }
    void At(DWORD ms) { PlatformSetClock(kStart + ms); }
    // Returns every buffer and closes the device, while the test's buffers still exist.
    void Close() {
        ASSERT_EQ(waveOutReset(device_), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutClose(device_), MMSYSERR_NOERROR);
        device_ = nullptr;
    }
    void Write(Buffers& buffers, size_t i) {
        ASSERT_EQ(waveOutPrepareHeader(device_, buffers.header(i), kHeader), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(device_, buffers.header(i), kHeader), MMSYSERR_NOERROR);
    }
    // The reports of one kind so far, taken.
    std::vector<PLATFORMWAVEBUFFER> Take(UINT event) {
        std::vector<PLATFORMWAVEBUFFER> taken;
        std::vector<Report> rest;
        for (const Report& report : reports_) {
            if (report.event == event) {
                taken.push_back(report.buffer);
            } else {
                rest.push_back(report);
            }
        }
        reports_ = rest;
        return taken;
    }
    void Poll() {
        MSG ignored;
        PeekMessage(&ignored, nullptr, 0, 0, PM_NOREMOVE);
    }

    std::vector<Report> reports_;
    std::string path_;
    HWND window_ = nullptr;
    HWAVEOUT device_ = nullptr;
};

TEST_F(TapTest, WrittenBuffersComeWithTheirSamplesAndNumbers) {
    Open("file");
    Buffers buffers(2, 1024);
    At(5);
    Write(buffers, 0);
    Write(buffers, 1);
    ASSERT_EQ(reports_.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(reports_[i].event, PLATFORM_WAVE_WRITTEN);
        EXPECT_EQ(reports_[i].buffer.sequence, i + 1);
        EXPECT_EQ(reports_[i].buffer.length, 1024u);
        EXPECT_EQ(reports_[i].buffer.writtenAt, kStart + 5);
        EXPECT_EQ(reports_[i].samples, buffers.data(i));
    }
    Close();
}

// The file device's times are the samples' places in the file: back to back from the write
// into an idle device, later ones after a gap of silence, a reset cutting the one playing. The
// discarding device plays the same course without a file.
TEST_F(TapTest, PlayedTimesAreWhereTheSamplesLieInTheFile) {
    for (const char* backend : {"file", "discard"}) {
        SCOPED_TRACE(backend);
        PlatformSetClock(kStart);
        reports_.clear();
        Open(backend);
        Buffers a(2, 1024), b(1, 2048), c(1, 2048);  // 92.9 ms, 185.8 ms
        At(10);
        Write(a, 0);
        Write(a, 1);
        At(150);
        Poll();
        At(300);
        Write(b, 0);
        At(600);
        Write(c, 0);
        At(700);
        ASSERT_EQ(waveOutReset(device_), MMSYSERR_NOERROR);
        Take(PLATFORM_WAVE_WRITTEN);
        const std::vector<PLATFORMWAVEBUFFER> played = Take(PLATFORM_WAVE_PLAYED);
        ASSERT_EQ(played.size(), 4u);
        const struct {
            DWORD sequence, from, to, bytes, gap;
        } expected[] = {
            {1, 10, 103, 1024, 0},  // 10 ms + 1024 samples ends at 102.9 ms
            {2, 103, 196, 1024, 0},
            {3, 300, 486, 2048, 1},  // the device played silence from 195.8 to 300 ms
            {4, 600, 700, 1102, 1},  // cut by the reset: 1102 samples in 100 ms
        };
        for (size_t i = 0; i < played.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(played[i].sequence, expected[i].sequence);
            EXPECT_NEAR(played[i].playedFrom, kStart + expected[i].from, 1);
            EXPECT_EQ(played[i].playedTo, kStart + expected[i].to);
            EXPECT_EQ(played[i].playedBytes, expected[i].bytes);
            EXPECT_EQ(played[i].gapBefore, expected[i].gap);
            EXPECT_EQ(played[i].samples, nullptr);
        }
        EXPECT_EQ(played[2].writtenAt, kStart + 300);
        EXPECT_EQ(PlatformWaveUnderruns(), 2u) << "the gaps the tap reports are the ones counted";
        Close();
        ASSERT_EQ(PlatformSelectWaveBackend("none", nullptr), MMSYSERR_NOERROR);
        EXPECT_EQ(std::filesystem::exists(path_), std::string(backend) == "file")
            << "only the file device makes a file";
        std::remove(path_.c_str());
    }
}

// A device whose buffers are returned without a waveOut call in between keeps the latest 64
// reports; a tap removed hears nothing more, and numbers start again with a new selection.
TEST_F(TapTest, WaitingReportsAreBoundedAndANewSelectionNumbersAgain) {
    Open("capture");
    Buffers buffers(70, 16);
    for (size_t i = 0; i < buffers.count(); ++i) {
        Write(buffers, i);
    }
    Take(PLATFORM_WAVE_WRITTEN);
    EXPECT_EQ(PlatformCaptureComplete(70), 70u);
    EXPECT_EQ(PlatformWaveQueuedBuffers(), 0u);
    const std::vector<PLATFORMWAVEBUFFER> played = Take(PLATFORM_WAVE_PLAYED);
    ASSERT_EQ(played.size(), 64u);
    EXPECT_EQ(played.front().sequence, 7u);
    EXPECT_EQ(played.back().sequence, 70u);

    PlatformSetWaveTap(nullptr, nullptr);
    Write(buffers, 0);
    PlatformCaptureComplete(1);
    Poll();
    EXPECT_TRUE(reports_.empty());

    Close();
    PlatformSetWaveTap(Record, &reports_);
    Open("capture");
    Write(buffers, 1);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].buffer.sequence, 1u);
    Close();
}

}  // namespace
