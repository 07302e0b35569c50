// The millisecond clock: steady time since the layer loaded, or a virtual clock set by a host.
//
// Real time is CLOCK_MONOTONIC in whole milliseconds since the layer loaded. Every send reads
// it, and a clock_gettime costs about 30 ns, more than the rest of a send. So each thread
// keeps its last reading together with the time-stamp counter (TSC) read just before it, and
// gives that reading again while the counter proves that the next millisecond cannot have
// begun yet: fewer ticks have passed than the rest of that millisecond takes at a rate that is
// never above the counter's true rate. The result is always the millisecond that
// clock_gettime would give at that moment. The shortcut is taken only where the kernel keeps
// its own time with the TSC (clocksource "tsc": a steady counter, the same on every CPU), and
// only once the counter's rate has been measured against the clock; until then, and
// everywhere else, every call reads the clock.
#include "orvane/platform/clock.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <x86intrin.h>
#define ORVANE_CLOCK_HAS_TSC 1
#else
#define ORVANE_CLOCK_HAS_TSC 0
#endif

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kNsPerMs = 1'000'000;
// The counter's rate is measured over at least this span after load.
constexpr int64_t kCalibrationNs = 50 * kNsPerMs;
// The measured rate is lowered by 1/64 (1.6 %), far more than any adjustment the kernel makes
// to its clock (at most 0.05 %), so the rate used is never above the true one.
constexpr unsigned kRateMarginShift = 6;
constexpr const char* kClocksourcePath =
    "/sys/devices/system/clocksource/clocksource0/current_clocksource";
constexpr const char* kTscClocksource = "tsc";

int64_t MonotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

uint64_t ReadTsc() {
#if ORVANE_CLOCK_HAS_TSC
    return __rdtsc();
#else
    return 0;
#endif
}

// True when the kernel's clocksource is the TSC. Read once, at load, with plain system calls.
bool KernelKeepsTimeWithTsc() {
    const int file = open(kClocksourcePath, O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    char name[16] = {};
    const ssize_t length = read(file, name, sizeof name - 1);
    close(file);
    const size_t expected = std::strlen(kTscClocksource);
    return length > 0 && std::strncmp(name, kTscClocksource, expected) == 0 &&
           (name[expected] == '\n' || name[expected] == '\0');
}

// The start of the clock, and the counter read just after it: no lower than the counter at
// the start.
const int64_t gStartNs = MonotonicNs();
const uint64_t gStartTsc = ReadTsc();
const bool gTscUsable = ORVANE_CLOCK_HAS_TSC && KernelKeepsTimeWithTsc();

std::atomic<bool> gVirtual{false};
std::atomic<DWORD> gVirtualNow{0};

// Ticks per millisecond, never above the true rate; 0 while unknown or unusable.
std::atomic<uint64_t> gTicksPerMs{0};
std::atomic<bool> gCalibrated{false};

// Measures the counter's rate once enough time has passed since load. gStartTsc was read
// after the start's clock reading and tsc before the clock reading ns, so at least
// tsc - gStartTsc ticks passed between the two readings: the rate found is never above the
// true one.
void Calibrate(uint64_t tsc, int64_t ns) {
    if (!gTscUsable || gCalibrated.load(std::memory_order_relaxed)) {
        return;
    }
    const int64_t span = ns - gStartNs;
    if (span < kCalibrationNs) {
        return;
    }
    uint64_t rate = 0;
    if (tsc > gStartTsc) {
        const double ticks = static_cast<double>(tsc - gStartTsc);
        rate = static_cast<uint64_t>(ticks * kNsPerMs / static_cast<double>(span));
        rate -= rate >> kRateMarginShift;
    }
    gTicksPerMs.store(rate, std::memory_order_relaxed);
    gCalibrated.store(true, std::memory_order_relaxed);
}

// This thread's last reading: the counter before it, how many ticks it stays valid, the
// milliseconds it gave. A window of 0 is never valid.
struct Reading {
    uint64_t tsc;
    uint64_t window;
    DWORD ms;
};

__attribute__((tls_model("initial-exec"))) thread_local Reading tReading = {0, 0, 0};

DWORD ReadClock(Reading& reading) {
    const uint64_t tsc = ReadTsc();
    const int64_t elapsed = MonotonicNs() - gStartNs;
    Calibrate(tsc, gStartNs + elapsed);
    const auto ms = static_cast<DWORD>(elapsed / kNsPerMs);
    const auto untilNextMs = static_cast<uint64_t>(kNsPerMs - elapsed % kNsPerMs);
    reading.tsc = tsc;
    reading.window = untilNextMs * gTicksPerMs.load(std::memory_order_relaxed) / kNsPerMs;
    reading.ms = ms;
    return ms;
}

DWORD RealTime() {
    Reading& reading = tReading;
    // Unsigned: a counter below the reading's (another CPU, a reset) also reads the clock.
    if (ReadTsc() - reading.tsc < reading.window) {
        return reading.ms;
    }
    return ReadClock(reading);
}

}  // namespace

extern "C" {

DWORD timeGetTime(void) {
    if (gVirtual.load(std::memory_order_relaxed)) {
        return gVirtualNow.load(std::memory_order_relaxed);
    }
    return RealTime();
}

void PlatformUseVirtualClock(DWORD now) {
    gVirtualNow.store(now, std::memory_order_relaxed);
    gVirtual.store(true, std::memory_order_relaxed);
}

void PlatformAdvanceClock(DWORD ms) {
    if (gVirtual.load(std::memory_order_relaxed)) {
        gVirtualNow.fetch_add(ms, std::memory_order_relaxed);
    }
}

void PlatformSetClock(DWORD now) {
    if (gVirtual.load(std::memory_order_relaxed)) {
        gVirtualNow.store(now, std::memory_order_relaxed);
    }
}

void PlatformUseRealClock(void) {
    gVirtual.store(false, std::memory_order_relaxed);
}

BOOL PlatformClockIsVirtual(void) {
    return gVirtual.load(std::memory_order_relaxed) ? TRUE : FALSE;
}

}  // extern "C"
