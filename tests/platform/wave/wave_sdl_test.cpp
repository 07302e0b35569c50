// The sdl wave device end to end, through SDL's file-writing audio driver: what SDL plays must
// be the samples written, in order, with silence only in the gaps.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "orvane/platform/waveout.h"
#include "tests/platform/wave/wave_test_support.h"

namespace {

using wavetest::Buffers;
using wavetest::FixedFormat;
using wavetest::kSilence;

constexpr UINT kHeader = sizeof(WAVEHDR);
// Real time allowed for buffers to play; far more than they need, so a slow machine passes
// and a broken device fails instead of hanging.
constexpr auto kPatience = std::chrono::seconds(20);

// SDL opens a device paused and plays its own unsigned 8-bit silence, 128, until the backend
// starts it; that can only come first, before anything the device played.
constexpr BYTE kSdlStartSilence = 128;

// What SDL played, told apart.
struct Played {
    std::vector<BYTE> sound;         // every byte that is neither silence, in order
    size_t interiorGaps = 0;         // runs of 127 between sound
    size_t misplacedSdlSilence = 0;  // 128 after the device started
};

Played Split(const std::vector<BYTE>& raw) {
    Played played;
    size_t i = 0;
    while (i < raw.size() && raw[i] == kSdlStartSilence) {
        ++i;
    }
    bool inGap = false;
    for (; i < raw.size(); ++i) {
        const BYTE b = raw[i];
        if (b == kSdlStartSilence) {
            ++played.misplacedSdlSilence;
        } else if (b == kSilence) {
            inGap = !played.sound.empty();
        } else {
            played.interiorGaps += inGap ? 1 : 0;
            inGap = false;
            played.sound.push_back(b);
        }
    }
    return played;
}

class SdlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        raw_ = wavetest::TestFile(".raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", raw_.c_str(), 1);
        if (PlatformSelectWaveBackend("sdl", nullptr) != MMSYSERR_NOERROR) {
            GTEST_SKIP() << "SDL's disk audio driver is not available";
        }
        window_ = wavetest::MakeCallbackWindow();
        const PCMWAVEFORMAT format = FixedFormat();
        const auto* wf = reinterpret_cast<const WAVEFORMAT*>(&format);
        ASSERT_EQ(waveOutGetNumDevs(), 1u);
        ASSERT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, wf, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutOpen(&device_, WAVE_MAPPER, wf, reinterpret_cast<uintptr_t>(window_), 0,
                              CALLBACK_WINDOW),
                  MMSYSERR_NOERROR);
    }

    // Destroying the window also takes its messages (MM_WOM_OPEN, MM_WOM_CLOSE) off the queue,
    // so that the next test starts from an empty one.
    void TearDown() override {
        if (device_ != nullptr) {
            waveOutReset(device_);
            waveOutClose(device_);
        }
        if (window_ != nullptr && IsWindow(window_)) {
            DestroyWindow(window_);
        }
        PlatformSelectWaveBackend("none", nullptr);
    }

    void Write(Buffers& buffers, size_t i) {
        ASSERT_EQ(waveOutPrepareHeader(device_, buffers.header(i), kHeader), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(device_, buffers.header(i), kHeader), MMSYSERR_NOERROR);
    }

    // The headers of the next count MM_WOM_DONE messages, waiting at most kPatience.
    std::vector<const WAVEHDR*> AwaitDone(size_t count) {
        std::vector<const WAVEHDR*> done;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (done.size() < count && std::chrono::steady_clock::now() < deadline) {
            PlatformWaitMessage(50);
            for (const MSG& msg : wavetest::Take(MM_WOM_DONE)) {
                EXPECT_EQ(msg.hwnd, window_);
                done.push_back(reinterpret_cast<const WAVEHDR*>(msg.lParam));
            }
        }
        return done;
    }

    // Closes the device and gives what SDL played.
    Played Close() {
        EXPECT_EQ(waveOutClose(device_), MMSYSERR_NOERROR);
        device_ = nullptr;
        const Played played = Split(wavetest::ReadFile(raw_));
        EXPECT_EQ(played.misplacedSdlSilence, 0u) << "the device played silence other than 127";
        return played;
    }

    std::string raw_;
    HWND window_ = nullptr;
    HWAVEOUT device_ = nullptr;
};

TEST_F(SdlTest, PlaysTheWrittenSamplesInOrder) {
    EXPECT_TRUE(wavetest::LibraryLoaded("libSDL2")) << "loaded when the device is selected";
    Buffers buffers(4, 600);
    for (size_t i = 0; i < 4; ++i) {
        Write(buffers, i);
    }
    const std::vector<const WAVEHDR*> done = AwaitDone(4);
    ASSERT_EQ(done.size(), 4u);
    EXPECT_EQ(PlatformWaveQueuedBuffers(), 0u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(done[i], buffers.header(i));
        EXPECT_EQ(done[i]->dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    }
    const DWORD underruns = PlatformWaveUnderruns();
    const Played played = Close();
    EXPECT_EQ(played.sound, buffers.Joined(0, 4));
    EXPECT_EQ(played.interiorGaps, underruns) << "every gap is counted, and only gaps";
}

TEST_F(SdlTest, AGapBetweenBuffersIsSilenceAndIsCounted) {
    // 601 samples end inside a callback period, so silence follows before b is written.
    Buffers a(1, 601), b(1, 300);
    Write(a, 0);
    ASSERT_EQ(AwaitDone(1).size(), 1u);
    Write(b, 0);
    ASSERT_EQ(AwaitDone(1).size(), 1u);
    EXPECT_EQ(PlatformWaveUnderruns(), 1u);
    const Played played = Close();
    std::vector<BYTE> expected = a.data(0);
    expected.insert(expected.end(), b.data(0).begin(), b.data(0).end());
    EXPECT_EQ(played.sound, expected);
    EXPECT_EQ(played.interiorGaps, 1u);
}

TEST_F(SdlTest, ResetReturnsEveryOutstandingBufferAtOnce) {
    Buffers buffers(6, 2000);  // over a second of sound
    for (size_t i = 0; i < 6; ++i) {
        Write(buffers, i);
    }
    const UINT queued = PlatformWaveQueuedBuffers();
    EXPECT_GE(queued, 1u) << "the last buffer plays a second after it was written";
    EXPECT_LE(queued, 6u);
    EXPECT_EQ(waveOutClose(device_), WAVERR_STILLPLAYING);
    ASSERT_EQ(waveOutReset(device_), MMSYSERR_NOERROR);
    EXPECT_EQ(PlatformWaveQueuedBuffers(), 0u);
    std::vector<const WAVEHDR*> done;
    for (const MSG& msg : wavetest::Take(MM_WOM_DONE)) {
        done.push_back(reinterpret_cast<const WAVEHDR*>(msg.lParam));
    }
    ASSERT_EQ(done.size(), 6u) << "all returned by the reset itself";
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(done[i], buffers.header(i));
        EXPECT_EQ(waveOutUnprepareHeader(device_, buffers.header(i), kHeader), MMSYSERR_NOERROR);
    }
    const Played played = Close();
    const std::vector<BYTE> all = buffers.Joined(0, 6);
    ASSERT_LE(played.sound.size(), all.size());
    EXPECT_TRUE(std::equal(played.sound.begin(), played.sound.end(), all.begin()))
        << "what played before the reset is the start of what was written";
}

TEST_F(SdlTest, BuffersPlayedForADestroyedWindowAreReturnedSilently) {
    Buffers buffers(2, 300);
    Write(buffers, 0);
    Write(buffers, 1);
    ASSERT_TRUE(DestroyWindow(window_));
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (waveOutUnprepareHeader(device_, buffers.header(1), kHeader) == WAVERR_STILLPLAYING &&
           std::chrono::steady_clock::now() < deadline) {
        PlatformWaitMessage(20);
    }
    EXPECT_EQ(waveOutUnprepareHeader(device_, buffers.header(0), kHeader), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutUnprepareHeader(device_, buffers.header(1), kHeader), MMSYSERR_NOERROR);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(Close().sound, buffers.Joined(0, 2));
}

// Everything the process writes to standard error while it lives, then standard error back.
class StandardErrorCapture {
  public:
    explicit StandardErrorCapture(const std::string& path)
        : path_(path), saved_(dup(STDERR_FILENO)) {
        std::fflush(stderr);
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~StandardErrorCapture() { Stop(); }
    // Standard error back; what was written to it meanwhile.
    std::string Stop() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            saved_ = -1;
        }
        const std::vector<BYTE> bytes = wavetest::ReadFile(path_);
        std::remove(path_.c_str());
        return std::string(bytes.begin(), bytes.end());
    }

  private:
    std::string path_;
    int saved_;
};

TEST(SdlQuiet, AnAudioSystemWithoutTheDevicePrintsNothing) {
    // ALSA prints several lines of its own when asked for a device it does not have.
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("AUDIODEV", "orvane-no-such-device", 1);
    StandardErrorCapture capture(wavetest::TestFile(".stderr"));
    const MMRESULT selected = PlatformSelectWaveBackend("sdl", nullptr);
    MMRESULT opened = MMSYSERR_NODRIVER;
    if (selected == MMSYSERR_NOERROR) {
        const PCMWAVEFORMAT format = FixedFormat();
        HWAVEOUT device = nullptr;
        opened = waveOutOpen(&device, WAVE_MAPPER, reinterpret_cast<const WAVEFORMAT*>(&format), 0,
                             0, CALLBACK_NULL);
        if (opened == MMSYSERR_NOERROR) {
            waveOutClose(device);
        }
        PlatformSelectWaveBackend("none", nullptr);
    }
    const std::string printed = capture.Stop();
    unsetenv("AUDIODEV");
    if (selected != MMSYSERR_NOERROR) {
        GTEST_SKIP() << "SDL's ALSA driver is not available";
    }
    EXPECT_EQ(opened, MMSYSERR_ERROR) << "a device that is not there does not open";
    EXPECT_EQ(printed, "");
}

}  // namespace
