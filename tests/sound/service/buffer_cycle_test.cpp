// The manager's buffer cycle: construction, the paced writes, the fill cycle, completions,
// release and reopen of the device, and the mended faults of writes and completions.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "orvane/platform/clock.h"
#include "orvane/platform/memory.h"
#include "orvane/platform/window.h"
#include "sound_service.h"
#include "tests/sound/service/fake_source.h"
#include "tests/sound/service/service_driver.h"

namespace {

using soundtest::Bytes;
using soundtest::FakeSource;
using soundtest::ServiceDriver;

class BufferCycle : public ServiceDriver {
  protected:
    // A sound on channel 0 that plays for ever; block n is all first + n.
    FakeSource* PlayFake(uint8_t first = 10) {
        auto* source = new FakeSource(Manager()->BufferSize(), first);
        Manager()->Channels().Place(0, source, 0, 0);
        return source;
    }
    // A tick ms after the previous one.
    void TickAfter(uint32_t ms) {
        PlatformAdvanceClock(ms);
        Tick();
    }
    const WAVEHDR* Header(size_t i) const {
        return ovaudio::SoundManagerProbe::Buffer(*Manager(), i)->header();
    }
    // Every buffer stands in exactly one queue.
    void ExpectEachBufferInOneQueue() const {
        for (size_t i = 0; i < Manager()->BufferCount(); ++i) {
            const ovaudio::WaveBuffer* b = ovaudio::SoundManagerProbe::Buffer(*Manager(), i);
            EXPECT_EQ(ovaudio::SoundManagerProbe::FreeQueue(*Manager()).Contains(b) +
                          ovaudio::SoundManagerProbe::ReadyQueue(*Manager()).Contains(b) +
                          ovaudio::SoundManagerProbe::PlayingQueue(*Manager()).Contains(b),
                      1)
                << "buffer " << i;
        }
    }
};

// A fresh manager's buffers are all free, prepared and of the configured size: with no
// completion coming back, ticks fill and write each of them once, in index order, and the
// device gets every byte of each; the completions then find every one of them again.
TEST_F(BufferCycle, AFreshManagersBuffersAreEachFilledAndWrittenOnceWhole) {
    const std::pair<const char*, const char*> cases[] = {
        {"1", "512"}, {"4", "2048"}, {"9", "8192"}};
    for (const auto& [buffers, size] : cases) {
        SCOPED_TRACE(std::string(buffers) + " buffers of " + size);
        Start({{"Buffers", buffers}, {"BufferSize", size}});
        const size_t count = Manager()->BufferCount();
        const size_t bytes = Manager()->BufferSize();
        EXPECT_EQ(FreeCount(), count);
        EXPECT_EQ(ReadyCount() + PlayingCount(), 0u);
        FakeSource* sound = PlayFake();
        PlatformCaptureClear();
        const UINT writes = Stats().writes;
        for (size_t i = 0; i <= count; ++i) {
            TickAfter(1000);  // due to write every time
        }
        EXPECT_EQ(Stats().writes - writes, count);
        EXPECT_EQ(PlayingCount(), count);
        EXPECT_EQ(sound->HandedOut(), static_cast<int32_t>(count));
        const Bytes captured = Captured();
        ASSERT_EQ(captured.size(), count * bytes);
        for (size_t n = 0; n < count; ++n) {
            EXPECT_EQ(captured[n * bytes], sound->BlockValue(static_cast<int32_t>(n))) << n;
            EXPECT_EQ(captured[n * bytes + bytes - 1], sound->BlockValue(static_cast<int32_t>(n)))
                << n;
        }
        Complete(static_cast<unsigned>(count));
        EXPECT_EQ(FreeCount(), count);
        ExpectEachBufferInOneQueue();
        Send(SOUND_SHUTDOWN);
    }
}

TEST_F(BufferCycle, AWriteIsDueMoreThanAQuarterOfABufferAfterTheLast) {
    Start();
    FakeSource* sound = PlayFake();
    Tick();  // the first tick: nothing to write yet, one buffer filled
    EXPECT_EQ(ovaudio::Service().Pacing().bufferDuration, 185u);
    EXPECT_EQ(ovaudio::Service().Pacing().writeInterval, 46u);
    EXPECT_EQ(ovaudio::Service().Pacing().lastWrite, soundtest::kStartTime);
    EXPECT_EQ(ReadyCount(), 1u);
    EXPECT_EQ(Stats().writes, 0u);
    TickAfter(46);  // 46 ms after the last write: not due
    EXPECT_EQ(Stats().writes, 0u);
    EXPECT_EQ(ReadyCount(), 2u);
    TickAfter(1);  // 47 ms: due
    EXPECT_EQ(Stats().writes, 1u);
    EXPECT_EQ(PlayingCount(), 1u);
    EXPECT_EQ(ovaudio::Service().Pacing().lastWrite, soundtest::kStartTime + 47);
    TickAfter(47);
    TickAfter(47);  // the last free buffer was filled: no fill, still a write
    EXPECT_EQ(Stats().writes, 3u);
    EXPECT_EQ(FreeCount(), 0u);
    EXPECT_EQ(sound->HandedOut(), 4);
    // The device got the blocks in the order they were mixed.
    const Bytes captured = Captured();
    ASSERT_EQ(captured.size(), 3u * 2048);
    for (size_t n = 0; n < 3; ++n) {
        EXPECT_EQ(captured[n * 2048], sound->BlockValue(static_cast<int32_t>(n))) << n;
        EXPECT_EQ(captured[n * 2048 + 2047], sound->BlockValue(static_cast<int32_t>(n))) << n;
    }
    ExpectEachBufferInOneQueue();
}

TEST_F(BufferCycle, ThePacingIsComputedOnceForTheLibrarysLifetime) {
    Start({{"BufferSize", "512"}});
    Tick();
    EXPECT_EQ(ovaudio::Service().Pacing().bufferDuration, 46u);
    EXPECT_EQ(ovaudio::Service().Pacing().writeInterval, 11u);
    Send(SOUND_SHUTDOWN);
    Start({{"BufferSize", "8192"}});
    Tick();
    EXPECT_EQ(ovaudio::Service().Pacing().writeInterval, 11u);
}

TEST_F(BufferCycle, WithoutSoundsATickFillsNothingButStillWrites) {
    Start();
    FakeSource* sound = PlayFake();
    Tick();
    Manager()->Channels().StopAll();
    TickAfter(47);
    EXPECT_EQ(Stats().writes, 1u);
    EXPECT_EQ(FreeCount(), 3u);
    EXPECT_EQ(ReadyCount(), 0u);
    (void)sound;
}

TEST_F(BufferCycle, CompletionsReturnPlayedBuffersOnlyFromThePlayingQueue) {
    Start();
    PlayFake();
    Tick();
    TickAfter(47);  // buffer 0 written, buffer 1 filled
    ASSERT_EQ(PlayingCount(), 1u);
    Complete(1);
    EXPECT_EQ(PlayingCount(), 0u);
    EXPECT_EQ(FreeCount(), 3u);
    EXPECT_EQ(ovaudio::SoundManagerProbe::FreeQueue(*Manager()).Head(),
              ovaudio::SoundManagerProbe::Buffer(*Manager(), 2))
        << "returned to the tail";

    // The exported callback completes the same way; the DMA callback does nothing.
    TickAfter(47);
    ASSERT_EQ(PlayingCount(), 1u);
    const auto instance = reinterpret_cast<uintptr_t>(Manager());
    const auto playing = reinterpret_cast<uintptr_t>(
        ovaudio::SoundManagerProbe::PlayingQueue(*Manager()).Head()->header());
    SOUNDMANAGER::DMACALLBACK(ovaudio::SoundManagerProbe::Device(*Manager()), WOM_DONE, instance,
                              playing, 0);
    SOUNDMANAGER::CALLBACK(ovaudio::SoundManagerProbe::Device(*Manager()), WOM_OPEN, instance,
                           playing, 0);
    EXPECT_EQ(PlayingCount(), 1u);
    SOUNDMANAGER::CALLBACK(ovaudio::SoundManagerProbe::Device(*Manager()), WOM_DONE, instance,
                           playing, 0);
    EXPECT_EQ(PlayingCount(), 0u);
    ExpectEachBufferInOneQueue();
    PlatformCaptureComplete(1);  // the device's own completion of it comes late: no effect
    Pump();
    ExpectEachBufferInOneQueue();
}

// Each queue's buffers by index, head first.
using QueueOrder = std::vector<std::vector<size_t>>;

// A completion is taken only for the header of a buffer of this manager that the device
// holds. Any other pointer is not even read: the crash of one that points nowhere, or the
// sanitizer's report of one that points into freed memory, fails the case.
TEST_F(BufferCycle, ACompletionOfAnythingButAPlayingBufferChangesNothing) {
    const long page = sysconf(_SC_PAGESIZE);
    void* const unreadable =
        mmap(nullptr, static_cast<size_t>(page), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(unreadable, MAP_FAILED);

    Start();
    PlayFake();
    Tick();
    TickAfter(47);  // buffer 0 written, buffer 1 filled; 2 and 3 free
    ASSERT_EQ(PlayingCount(), 1u);
    ASSERT_EQ(ReadyCount(), 1u);
    // Another manager's buffers carry the same indices in their headers.
    ovaudio::WritePacing otherPacing;
    SOUNDMANAGER other(nullptr, ovaudio::Configuration{}, otherPacing);
    ASSERT_TRUE(other.FullyBuilt());
    WAVEHDR copy = *Header(0);  // the playing buffer's contents at another address
    // Freed after the managers took their blocks, so that neither has it.
    const HGLOBAL freedBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(WAVEHDR));
    const void* const freed = GlobalLock(freedBlock);
    GlobalUnlock(freedBlock);
    GlobalFree(freedBlock);

    const auto order = [this] {
        QueueOrder queues;
        for (const ovaudio::BufferQueue* queue :
             {&ovaudio::SoundManagerProbe::FreeQueue(*Manager()),
              &ovaudio::SoundManagerProbe::ReadyQueue(*Manager()),
              &ovaudio::SoundManagerProbe::PlayingQueue(*Manager())}) {
            std::vector<size_t> indices;
            for (const ovaudio::WaveBuffer* b = queue->Head(); b != nullptr;
                 b = ovaudio::BufferQueue::Next(b)) {
                for (size_t i = 0; i < Manager()->BufferCount(); ++i) {
                    if (ovaudio::SoundManagerProbe::Buffer(*Manager(), i) == b) {
                        indices.push_back(i);
                    }
                }
            }
            queues.push_back(indices);
        }
        return queues;
    };
    const auto* bytes = reinterpret_cast<const char*>(Header(0));
    const struct {
        const char* what;
        const void* header;
    } cases[] = {
        {"null", nullptr},
        {"a low address", reinterpret_cast<const void*>(uintptr_t{0x1234})},
        {"an unreadable page", unreadable},
        {"a freed block", freed},
        {"another manager's header 0", ovaudio::SoundManagerProbe::Buffer(other, 0)->header()},
        {"another manager's header 3", ovaudio::SoundManagerProbe::Buffer(other, 3)->header()},
        {"a copy of the playing header", &copy},
        {"inside the playing header", bytes + 1},
        {"the playing buffer's samples", Header(0)->lpData},
        {"a free buffer's header", Header(2)},
        {"a waiting buffer's header", Header(1)},
    };
    const HWND window = ovaudio::Service().Window();
    const QueueOrder before = order();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SendMessage(window, MM_WOM_DONE, 0, reinterpret_cast<LPARAM>(c.header));
        EXPECT_EQ(order(), before);
        SOUNDMANAGER::CALLBACK(ovaudio::SoundManagerProbe::Device(*Manager()), WOM_DONE,
                               reinterpret_cast<uintptr_t>(Manager()),
                               reinterpret_cast<uintptr_t>(c.header), 0);
        EXPECT_EQ(order(), before);
    }

    // The playing buffer's own completion, then the same again: only the first counts.
    SendMessage(window, MM_WOM_DONE, 0, reinterpret_cast<LPARAM>(Header(0)));
    const QueueOrder after = order();
    EXPECT_EQ(after, (QueueOrder{{2, 3, 0}, {1}, {}}));
    SendMessage(window, MM_WOM_DONE, 0, reinterpret_cast<LPARAM>(Header(0)));
    EXPECT_EQ(order(), after);
    ExpectEachBufferInOneQueue();
    munmap(unreadable, static_cast<size_t>(page));
}

TEST_F(BufferCycle, ABufferTheDeviceRefusesIsWrittenByALaterTick) {
    Start();
    FakeSource* sound = PlayFake();
    Tick();
    TickAfter(10);  // blocks 0 and 1 wait
    ASSERT_EQ(ReadyCount(), 2u);
    WAVEHDR* head = ovaudio::SoundManagerProbe::ReadyQueue(*Manager()).Head()->header();
    waveOutUnprepareHeader(ovaudio::SoundManagerProbe::Device(*Manager()), head, sizeof(WAVEHDR));
    TickAfter(47);  // the write fails: the buffer goes back to the ReadyQueue's head
    EXPECT_EQ(Stats().writes, 0u);
    EXPECT_EQ(PlayingCount(), 0u);
    EXPECT_EQ(ovaudio::SoundManagerProbe::ReadyQueue(*Manager()).Head()->header(), head);
    EXPECT_EQ(ReadyCount(), 3u);
    waveOutPrepareHeader(ovaudio::SoundManagerProbe::Device(*Manager()), head, sizeof(WAVEHDR));
    TickAfter(47);
    TickAfter(47);
    const Bytes captured = Captured();
    ASSERT_EQ(captured.size(), 2u * 2048);
    EXPECT_EQ(captured[0], sound->BlockValue(0));
    EXPECT_EQ(captured[2048], sound->BlockValue(1));
    ExpectEachBufferInOneQueue();
}

TEST_F(BufferCycle, ReleaseAndReopenKeepTheWaitingBuffersAndTheSounds) {
    Start();
    FakeSource* sound = PlayFake();
    Tick();
    TickAfter(10);
    TickAfter(37);  // block 0 written; blocks 1 and 2 wait
    ASSERT_EQ(PlayingCount(), 1u);
    ASSERT_EQ(ReadyCount(), 2u);
    PlatformActivateApp(FALSE);
    EXPECT_FALSE(Manager()->DeviceOpen());
    EXPECT_EQ(Stats().resets, 1u);
    Pump();  // the reset's completions
    EXPECT_EQ(PlayingCount(), 0u);
    EXPECT_EQ(ReadyCount(), 2u);
    EXPECT_EQ(FreeCount(), 2u);

    for (int i = 0; i < 5; ++i) {
        TickAfter(100);  // while released nothing is written, filled or advanced
    }
    EXPECT_EQ(Stats().writes, 1u);
    EXPECT_EQ(sound->HandedOut(), 3);

    PlatformActivateApp(TRUE);
    TickAfter(47);
    TickAfter(47);
    const Bytes captured = Captured();
    ASSERT_EQ(captured.size(), 3u * 2048);
    for (size_t n = 0; n < 3; ++n) {
        EXPECT_EQ(captured[n * 2048], sound->BlockValue(static_cast<int32_t>(n))) << n;
    }
    EXPECT_EQ(sound->HandedOut(), 5);
    ExpectEachBufferInOneQueue();
}

}  // namespace
