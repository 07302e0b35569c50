// Exhausted memory along every path of the sound service that allocates: each allocation of a
// request fails in turn, in a child process of the test, so the first start meets the
// platform's tables before they exist. The process survives, the request is refused or done
// (and the service stays in one of the states that allows), nothing is left allocated or open,
// and afterwards a fresh start plays a sound whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "allocation_counter.h"
#include "child_process.h"
#include "orvane/platform/clock.h"
#include "orvane/platform/farptr.h"
#include "orvane/platform/window.h"
#include "orvane/zmpost.h"
#include "sound_service.h"
#include "tests/platform/mmio/riff_fixtures.h"
#include "tests/sound/service/sound_host.h"
#include "well_known_names.h"

namespace {

using orvane_testing::AllocationFailed;
using orvane_testing::ChildValues;
using orvane_testing::FailAllocation;
using orvane_testing::LiveAllocations;
using orvane_testing::OpenDescriptors;
using orvane_testing::RunInChild;
using soundtest::Bytes;

// A request on one path: arranged unarmed, then PM_MAIN with request under the failure, then
// checked: whether it was refused or done, the service must be in a state it allows. What
// only stops or releases needs no memory, so nothing can refuse it.
struct Path {
    const char* what;
    std::function<void()> arrange;
    std::function<void()> check;
    bool allocates = true;
};

class OutOfMemory : public soundtest::SoundHost {
  protected:
    void SetUp() override {
        SoundHost::SetUp();
        soundPort_ = ovaudio::Names().soundPort;
        sound_ = soundtest::Samples(3000, 9);
        image_ = soundtest::WaveImage(sound_);
        longImage_ = soundtest::WaveImage(soundtest::Samples(40000, 10));
    }

    // Ticks with the device returning what it played, until every buffer is back.
    void Play(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            PlatformAdvanceClock(50);
            Tick();
            Complete(8);
        }
    }

    Message Request(uint16_t type) const { return soundtest::Make(type); }
    Message Activation(int32_t active) const {
        Message message = soundtest::Make(SOUND_SETACTIVE);
        soundtest::SetLong(message, SOUND_FIELD_ACTIVE, active);
        return message;
    }
    Message MemoryPlay() {
        Message message = PlayMessage({});
        soundtest::SetLong(message, SOUND_FIELD_MEMORY, static_cast<int32_t>(MapCopy(image_)));
        soundtest::SetLong(message, SOUND_FIELD_LENGTH, static_cast<int32_t>(image_.size()));
        return message;
    }

    // Started and reachable on "SoundPort", or not started with nothing attached and no window
    // left.
    void ExpectStartedOrNot() {
        if (Manager() != nullptr) {
            EXPECT_TRUE(IsWindow(ovaudio::Service().Window()));
            Message tick = Request(SOUND_TICK);
            EXPECT_EQ(OVPORTSEND(soundPort_, &tick), 1) << "started but not attached";
            return;
        }
        EXPECT_EQ(ovaudio::Service().Window(), nullptr);
        Message tick = Request(SOUND_TICK);
        EXPECT_EQ(OVPORTSEND(soundPort_, &tick), 0) << "attached without a manager";
        ASSERT_EQ(OVPORTINITIALIZE(), 1);
        EXPECT_EQ(OVPORTSEND(soundPort_, &tick), 0) << "a locked attachment was left";
    }

    // Every buffer in the free or ready queue once the device's completions are in.
    void ExpectNoBufferLost() {
        Pump();
        EXPECT_EQ(PlayingCount(), 0u);
        EXPECT_EQ(FreeCount() + ReadyCount(), Manager()->BufferCount());
    }

    // Shuts down, starts afresh and plays the sound: what the device gets is the sound, then
    // silence to the end of its last buffer.
    void ExpectAFreshStartPlays() {
        Send(SOUND_SHUTDOWN);
        Pump();
        ASSERT_EQ(Manager(), nullptr);
        PlatformCaptureClear();
        Start();
        ASSERT_NE(Manager(), nullptr);
        ASSERT_TRUE(Manager()->DeviceOpen());
        PlayMemory(image_);
        EXPECT_EQ(Manager()->Channels().Occupied(), 1);
        Play(6);
        Bytes expected = sound_;
        expected.resize(2 * Manager()->BufferSize(), SOUND_SILENCE);
        EXPECT_EQ(Captured(), expected);
        Send(SOUND_SHUTDOWN);
        Pump();
    }

    // Runs path's request with its nth allocation failing, for n = 1, 2, ... in a child each,
    // until one run does not reach the failure. Every run must leave as many blocks allocated
    // and descriptors open as that last run. Gives the number of runs that met the failure.
    int EveryAllocationFails(const Path& path) {
        std::vector<ChildValues> failedRuns;
        for (uint64_t nth = 1;; ++nth) {
            SCOPED_TRACE(std::string(path.what) + ", allocation " + std::to_string(nth));
            const auto run = RunInChild([&] {
                const int64_t live = LiveAllocations();
                const int64_t open = OpenDescriptors();
                path.arrange();
                FailAllocation(nth);
                PM_MAIN(&request_);
                const bool failed = AllocationFailed();
                FailAllocation(0);
                path.check();
                ExpectAFreshStartPlays();
                release_();
                return ChildValues{failed ? 1 : 0, LiveAllocations() - live,
                                   OpenDescriptors() - open};
            });
            if (!run.exited || !run.passed) {
                ADD_FAILURE() << (run.exited ? "failed" : "the child died");
                return -1;
            }
            if (run.values[0] == 0) {
                for (const ChildValues& failed : failedRuns) {
                    EXPECT_EQ(failed[1], run.values[1]) << path.what << ": blocks leaked";
                    EXPECT_EQ(failed[2], run.values[2]) << path.what << ": descriptors leaked";
                }
                return static_cast<int>(nth - 1);
            }
            failedRuns.push_back(run.values);
            if (nth >= 500) {
                ADD_FAILURE() << "no end";
                return -1;
            }
        }
    }

    NameId soundPort_ = 0;
    Bytes sound_;
    std::string image_;
    std::string longImage_;  // plays on through every check
    Message request_{};
    std::function<void()> release_ = [] {};  // what the arrangement opened, closed at the end
};

TEST_F(OutOfMemory, EveryPathOfTheServiceIsRefusedOrDone) {
    const riff::TempFile file(riff::Bytes(image_.begin(), image_.end()));
    const std::string fileName = std::string(file.Path()) + '\0';
    // Started, with the sound playing and buffers in the device.
    const auto playing = [this] {
        Start();
        PlayMemory(longImage_);
        for (int i = 0; i < 2; ++i) {  // the first fills a buffer, the second writes it
            PlatformAdvanceClock(50);
            Tick();
        }
        ASSERT_GT(PlayingCount(), 0u);
    };
    const auto stillPlayingOrNot = [this] {
        ASSERT_NE(Manager(), nullptr);
        EXPECT_LE(Manager()->Channels().Occupied(), 1);
        Play(2);
        ExpectNoBufferLost();
    };
    const Path paths[] = {
        {"SOUND_START", [this] { request_ = Request(SOUND_START); },
         [this] {
             ExpectStartedOrNot();
             if (Manager() != nullptr) {
                 ExpectNoBufferLost();
             }
         }},
        {"SOUND_PLAY from a file",
         [&] {
             Start();
             request_ = PlayMessage({});
             soundtest::SetLong(request_, SOUND_FIELD_FILENAME,
                                static_cast<int32_t>(MapCopy(fileName)));
         },
         stillPlayingOrNot},
        {"SOUND_PLAY from memory",
         [this] {
             Start();
             request_ = MemoryPlay();
         },
         stillPlayingOrNot},
        {"SOUND_PLAY from a file handle",
         [&] {
             Start();
             FILE* stream = std::fopen(file.Path(), "rb");
             ASSERT_NE(stream, nullptr);
             const FarPointer far = MapLS(stream, sizeof(FILE));
             request_ = PlayMessage({});
             soundtest::SetLong(request_, SOUND_FIELD_FILEHANDLE, static_cast<int32_t>(far));
             soundtest::SetLong(request_, SOUND_FIELD_LENGTH, static_cast<int32_t>(image_.size()));
             release_ = [stream, far] {
                 UnMapLS(far);
                 std::fclose(stream);
             };
         },
         stillPlayingOrNot},
        {"a second SOUND_PLAY while one plays",
         [&] {
             playing();
             request_ = MemoryPlay();
         },
         [this] {
             ASSERT_NE(Manager(), nullptr);
             EXPECT_GE(Manager()->Channels().Occupied(), 1);
             Play(3);
             ExpectNoBufferLost();
         }},
        {"SOUND_STOPALL",
         [&] {
             playing();
             request_ = Request(SOUND_STOPALL);
         },
         [this] {
             ASSERT_NE(Manager(), nullptr);
             EXPECT_EQ(Manager()->Channels().Occupied(), 0);
             ExpectNoBufferLost();
         },
         false},
        {"SOUND_SETACTIVE 0",
         [&] {
             playing();
             request_ = Activation(0);
         },
         [this] {
             ASSERT_NE(Manager(), nullptr);
             EXPECT_FALSE(Manager()->DeviceOpen());
             ExpectNoBufferLost();
         },
         false},
        {"SOUND_SETACTIVE 1",
         [&] {
             playing();
             Message release = Activation(0);
             PM_MAIN(&release);
             Pump();
             request_ = Activation(1);
         },
         [this] {
             ASSERT_NE(Manager(), nullptr);
             if (!Manager()->DeviceOpen()) {  // refused: the next one opens it
                 Message again = Activation(1);
                 PM_MAIN(&again);
                 EXPECT_TRUE(Manager()->DeviceOpen());
             }
             EXPECT_EQ(Manager()->Channels().Occupied(), 1) << "the sound kept its place";
             Play(3);
             ExpectNoBufferLost();
         }},
        {"SOUND_SHUTDOWN",
         [&] {
             playing();
             request_ = Request(SOUND_SHUTDOWN);
         },
         [this] {
             EXPECT_EQ(Manager(), nullptr);
             ExpectStartedOrNot();
         },
         false},
    };
    for (const Path& path : paths) {
        const int failures = EveryAllocationFails(path);
        if (path.allocates) {
            EXPECT_GT(failures, 0) << path.what;
        } else {
            EXPECT_EQ(failures, 0) << path.what;
        }
    }
}

}  // namespace
