// The sound service's fill cycle: a SOUND_TICK that writes one buffer and fills one with the
// mix of the playing sounds, through PM_MAIN as a host calls it, for 512, 2048 and 8192-byte
// buffers. Four looping sounds play (two on each channel pair); one sound alone shows what the
// mix of the other three adds. Only the tick is timed: returning the played buffers between
// ticks is the device's work.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_support.h"
#include "orvane/platform/clock.h"
#include "orvane/platform/farptr.h"
#include "orvane/platform/wavecapture.h"
#include "orvane/platform/waveout.h"
#include "orvane/platform/window.h"
#include "orvane/sound.h"

namespace {

// Each sound holds this many samples and loops for ever.
constexpr size_t kSoundSamples = 50000;
// A tick this long after the previous one is always due to write.
constexpr DWORD kTickStep = 1000;

// A sound of kSoundSamples samples, a sawtooth from start.
std::string WaveImage(uint8_t start) {
    return bench::SawtoothWave(start, kSoundSamples);
}

using bench::Typed;

// The service started with buffers of bufferSize bytes and sounds looping sounds playing;
// shut down and its images unmapped at the end of the run.
class PlayingService {
  public:
    PlayingService(int64_t bufferSize, int sounds) {
        PlatformUseVirtualClock(1000);
        PlatformSelectWaveBackend("capture", nullptr);
        Message start = Typed(SOUND_START);
        MessageSetShort(&start, ZMNAMEGET(SOUND_FIELD_BUFFERSIZE),
                        ZMNAMEGET(std::to_string(bufferSize).c_str()));
        PM_MAIN(&start);
        images_.reserve(static_cast<size_t>(sounds));
        for (int i = 0; i < sounds; ++i) {
            images_.push_back(WaveImage(static_cast<uint8_t>(40 * i)));
            const std::string& image = images_.back();
            const FarPointer far = MapLS(image.data(), static_cast<uint32_t>(image.size()));
            mapped_.push_back(far);
            Message play = Typed(SOUND_PLAY);
            MessageSetLong(&play, ZMNAMEGET(SOUND_FIELD_CHANNEL), i / 2);
            MessageSetLong(&play, ZMNAMEGET(SOUND_FIELD_LOOP), -1);
            MessageSetLong(&play, ZMNAMEGET(SOUND_FIELD_MEMORY), static_cast<int32_t>(far));
            MessageSetLong(&play, ZMNAMEGET(SOUND_FIELD_LENGTH),
                           static_cast<int32_t>(image.size()));
            PM_MAIN(&play);
        }
    }
    ~PlayingService() {
        Message shutdown = Typed(SOUND_SHUTDOWN);
        PM_MAIN(&shutdown);
        for (FarPointer far : mapped_) {
            UnMapLS(far);
        }
        PlatformSelectWaveBackend("none", nullptr);
        PlatformUseRealClock();
    }
    PlayingService(const PlayingService&) = delete;
    PlayingService& operator=(const PlayingService&) = delete;

    // The device returns every buffer it holds and the host dispatches the completions; the
    // record of written bytes is dropped so that it does not grow. Gives the writes since the
    // last call.
    static UINT ReturnPlayed() {
        CaptureStats stats{};
        PlatformCaptureGetStats(&stats);
        PlatformCaptureComplete(16);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessage(&msg);
        }
        PlatformCaptureClear();
        return stats.writes;
    }

  private:
    std::vector<std::string> images_;
    std::vector<FarPointer> mapped_;
};

void FillCycle(benchmark::State& state, int sounds) {
    PlayingService service(state.range(0), sounds);
    Message tick = Typed(SOUND_TICK);
    uint64_t allocations = 0;
    uint64_t writes = 0;
    for (auto _ : state) {
        PlatformAdvanceClock(kTickStep);
        const uint64_t before = bench::AllocationCount();
        const auto start = std::chrono::steady_clock::now();
        PM_MAIN(&tick);
        const auto end = std::chrono::steady_clock::now();
        allocations += bench::AllocationCount() - before;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        writes += PlayingService::ReturnPlayed();
    }
    const auto ticks = static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.counters["allocs_per_tick"] = static_cast<double>(allocations) / ticks;
    // 1 when every tick wrote a buffer (and so had filled one the tick before).
    state.counters["writes_per_tick"] = static_cast<double>(writes) / ticks;
    if (writes == 0 && state.iterations() > 1) {  // the first tick has nothing filled to write
        // A service that never writes measures nothing: fail, so that a smoke run says so.
        state.SkipWithError("the service wrote no buffer: it did not start");
    }
}

void BufferSizes(benchmark::internal::Benchmark* b) {
    b->ArgName("bytes")->Arg(512)->Arg(2048)->Arg(8192)->UseManualTime();
}

BENCHMARK_CAPTURE(FillCycle, four_sounds, 4)->Name("fill_cycle/four_sounds")->Apply(BufferSizes);
BENCHMARK_CAPTURE(FillCycle, one_sound, 1)->Name("fill_cycle/one_sound")->Apply(BufferSizes);

}  // namespace
