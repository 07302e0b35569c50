// The sound service's whole cost to a host, per second of audio: four looping sounds read from
// WAVE files, driven through the exports as a host's message loop drives them on the virtual
// clock. Each 10 ms step pumps the window messages (the device's returned buffers reach the
// service's window), runs a time slice, posts SOUND_TICK, runs another slice and moves the
// clock on. The capture device stands for the wave device: it returns a buffer each time one
// buffer's worth of samples has played, as a device does, and the record of written bytes is
// dropped once a second so that it does not grow.
//
// "service" posts one tick message built once (OVPORTPOST copies it); "orvane_loop" adds what
// orvane play's loop does besides: it builds the tick message anew each step and reads the
// device's queue length for its timeline.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

constexpr size_t kSoundSamples = 50000;  // 4.5 s a pass
constexpr DWORD kTickMs = 10;
constexpr int kTicksPerSecond = 1000 / kTickMs;
constexpr int kSounds = 4;
constexpr DWORD kBufferSize = 2048;  // the library's default

// A sound of kSoundSamples samples, a sawtooth from start.
std::string WaveImage(uint8_t start) {
    return bench::SawtoothWave(start, kSoundSamples);
}

using bench::Typed;

uint16_t HostHandler(Message*) {
    return 1;
}

// The host: the port system open, the service started on the capture device with the
// library's default buffers, four sounds playing from files; all undone at the end.
class Host {
  public:
    Host() {
        char pattern[] = "/tmp/orvane-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            folder_ = pattern;
        }
        PlatformUseVirtualClock(0);
        PlatformSelectWaveBackend("capture", nullptr);
        OVPORTINITIALIZE();
        soundPort_ = ZMNAMEGET(SOUND_PORT_NAME);
        hostPort_ = ZMNAMEGET("BenchHostPort");
        OVPORTATTACH(hostPort_, HostHandler);
        Message start = Typed(SOUND_START);
        PM_MAIN(&start);
        for (int i = 0; i < kSounds; ++i) {
            paths_.push_back(folder_ + "/sound" + std::to_string(i) + ".wav");
            const std::string image = WaveImage(static_cast<uint8_t>(40 * i));
            if (std::FILE* file = std::fopen(paths_.back().c_str(), "wb")) {
                std::fwrite(image.data(), 1, image.size(), file);
                std::fclose(file);
            }
        }
        for (int i = 0; i < kSounds; ++i) {
            const std::string& path = paths_[static_cast<size_t>(i)];
            const FarPointer far = MapLS(path.c_str(), static_cast<uint32_t>(path.size() + 1));
            mapped_.push_back(far);
            Message play = Typed(SOUND_PLAY);
            MessageSetLong(&play, ZMNAMEGET(SOUND_FIELD_CHANNEL), i / 2);
            MessageSetLong(&play, ZMNAMEGET(SOUND_FIELD_PRIORITY), 1);
            MessageSetShort(&play, ZMNAMEGET(SOUND_FIELD_ALIAS),
                            ZMNAMEGET(("sound" + std::to_string(i)).c_str()));
            MessageSetLong(&play, ZMNAMEGET(SOUND_FIELD_LOOP), -1);
            MessageSetShort(&play, ZMNAMEGET(SOUND_FIELD_PORT), hostPort_);
            MessageSetLong(&play, ZMNAMEGET(SOUND_FIELD_FILENAME), static_cast<int32_t>(far));
            OVPORTPOST(soundPort_, &play, 0);
        }
    }
    ~Host() {
        Message shutdown = Typed(SOUND_SHUTDOWN);
        OVPORTSEND(soundPort_, &shutdown);
        Pump();
        OVPORTDETACH(hostPort_, HostHandler);
        OVPORTCLOSE();
        PlatformSelectWaveBackend("none", nullptr);
        PlatformUseRealClock();
        for (FarPointer far : mapped_) {
            UnMapLS(far);
        }
        for (const std::string& path : paths_) {
            std::remove(path.c_str());
        }
        if (!folder_.empty()) {
            rmdir(folder_.c_str());
        }
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    static void Pump() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessage(&msg);
        }
    }

    // One step of the host's loop; false when the device had nothing to return when a
    // buffer's time had passed.
    template <bool kOrvaneLoop>
    bool Step() {
        Pump();
        OVPORTTIMESLICE();
        if constexpr (kOrvaneLoop) {
            Message tick = Typed(SOUND_TICK);
            OVPORTPOST(soundPort_, &tick, 0);
        } else {
            OVPORTPOST(soundPort_, &tick_, 0);
        }
        OVPORTTIMESLICE();
        if constexpr (kOrvaneLoop) {
            benchmark::DoNotOptimize(PlatformWaveQueuedBuffers());
        }
        PlatformAdvanceClock(kTickMs);
        // The device plays what it holds: a buffer returns once its samples have played.
        playedSamples_ += SOUND_SAMPLES_PER_SECOND * kTickMs / 1000;
        if (playedSamples_ < kBufferSize) {
            return true;
        }
        playedSamples_ -= kBufferSize;
        return PlatformCaptureComplete(1) == 1;
    }

  private:
    std::string folder_;
    std::vector<std::string> paths_;
    std::vector<FarPointer> mapped_;
    NameId soundPort_ = 0;
    NameId hostPort_ = 0;
    DWORD playedSamples_ = 0;
    Message tick_ = Typed(SOUND_TICK);
};

// One iteration is one second of audio: 100 steps.
template <bool kOrvaneLoop>
void ServiceSecond(benchmark::State& state) {
    Host host;
    for (int i = 0; i < kTicksPerSecond; ++i) {
        host.Step<kOrvaneLoop>();  // the requests delivered and the device filled before timing
    }
    uint64_t allocations = 0;
    uint64_t writes = 0;
    uint64_t starved = 0;
    for (auto _ : state) {
        const uint64_t before = bench::AllocationCount();
        for (int i = 0; i < kTicksPerSecond; ++i) {
            starved += host.Step<kOrvaneLoop>() ? 0 : 1;
        }
        allocations += bench::AllocationCount() - before;
        CaptureStats stats{};
        PlatformCaptureGetStats(&stats);
        writes += stats.writes;
        PlatformCaptureClear();  // a few ns: not worth pausing the timer, which costs more
    }
    const auto seconds = static_cast<double>(state.iterations());
    state.counters["allocs_per_second"] = static_cast<double>(allocations) / seconds;
    state.counters["writes_per_second"] = static_cast<double>(writes) / seconds;
    // Buffer times at which the device held nothing: 0 when the service kept it fed.
    state.counters["starved_returns"] = static_cast<double>(starved) / seconds;
}

}  // namespace

BENCHMARK_TEMPLATE(ServiceSecond, false)
    ->Name("service_second/four_files_10ms_ticks/service")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(ServiceSecond, true)
    ->Name("service_second/four_files_10ms_ticks/orvane_loop")
    ->Unit(benchmark::kMicrosecond);
