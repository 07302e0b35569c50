// The tap's state: one device is open at a time, so one set of numbers and one queue of
// waiting reports, kept in fixed arrays (writing and returning buffers allocate nothing).
#include "wave/wave_tap.h"

#include <array>
#include <atomic>

#include "internal/lasting.h"
#include "orvane/platform/clock.h"
#include "wave/wave_backend.h"

namespace ovplatform {
namespace {

// Follows each buffer from write to return and tells the host's tap about both. Queuing stamps the
// header with a sequence number and files the time under it; on return that number finds the time
// again, and a record with the backend's clock joins a ring. waveout.cpp drains the ring under the
// device lock and calls the tap after releasing it, so host code runs outside that lock.
constexpr DWORD kMsPerSecond = 1000;

struct Tap {
    std::atomic<PLATFORMWAVETAP> tap{nullptr};
    void* context = nullptr;
    // The following change under the open device's lock.
    DWORD sequence = 0;                          // the last buffer's number
    std::array<DWORD, kTapWaiting> writtenAt{};  // by sequence, for the buffers in flight
    DWORD gaps = 0;                              // the backend's gap count at the last return
    std::array<PLATFORMWAVEBUFFER, kTapWaiting> waiting{};
    size_t first = 0;
    size_t count = 0;
};

Tap& State() noexcept {
    return Lasting<Tap>();
}

}  // namespace

bool TapInstalled() {
    return State().tap.load(std::memory_order_acquire) != nullptr;
}

// first can stay where it is: with count at 0 the ring is empty wherever it starts.
void TapSelected() {
    State().sequence = 0;
    State().count = 0;
}

void TapOpened(const WaveDevice& device) {
    State().gaps = device.backend->underruns();
}

void TapQueued(WAVEHDR& header) {
    Tap& tap = State();
    ++tap.sequence;
    header.reserved = tap.sequence;
    // Number 65 reuses the slot of number 1, so a time lasts only until 64 more buffers are
    // queued.
    tap.writtenAt[tap.sequence % kTapWaiting] = timeGetTime();
}

void TapReturned(const WaveDevice& device, const WAVEHDR& header, DWORD playedBytes) {
    Tap& tap = State();
    const DWORD gaps = device.backend->underruns();
    const DWORD gapBefore = gaps != tap.gaps ? 1 : 0;
    // Updated even with no tap installed, so a tap set later is not told of an old gap.
    tap.gaps = gaps;
    if (!TapInstalled()) {
        return;
    }
    PLATFORMWAVEBUFFER buffer{};
    buffer.sequence = static_cast<DWORD>(header.reserved);
    buffer.length = header.dwBufferLength;
    buffer.writtenAt = tap.writtenAt[buffer.sequence % kTapWaiting];
    buffer.playedTo = device.backend->playedClock(device);
    const DWORD rate = device.format.wf.nAvgBytesPerSec != 0 ? device.format.wf.nAvgBytesPerSec : 1;
    // Rounded to the nearest millisecond: 512 bytes at 11025 bytes a second give 517512 / 11025 =
    // 46. The product needs 64 bits, as it passes 32 bits above 4294967 bytes.
    buffer.playedFrom =
        buffer.playedTo -
        static_cast<DWORD>((uint64_t{playedBytes} * kMsPerSecond + rate / 2) / rate);
    buffer.playedBytes = playedBytes;
    buffer.gapBefore = gapBefore;
    // When full with first at 0, first becomes 1 and the new report lands in slot (1 + 63) % 64 =
    // 0, the one just freed.
    if (tap.count == kTapWaiting) {
        tap.first = (tap.first + 1) % kTapWaiting;
        --tap.count;
    }
    tap.waiting[(tap.first + tap.count) % kTapWaiting] = buffer;
    ++tap.count;
}

size_t TapTakeReturned(PLATFORMWAVEBUFFER* out, size_t max) {
    Tap& tap = State();
    size_t taken = 0;
    for (; taken < max && tap.count > 0; ++taken) {
        out[taken] = tap.waiting[tap.first];
        tap.first = (tap.first + 1) % kTapWaiting;
        --tap.count;
    }
    return taken;
}

void TapReportWritten(const WAVEHDR& header) {
    const PLATFORMWAVETAP call = State().tap.load(std::memory_order_acquire);
    if (call == nullptr) {
        return;
    }
    PLATFORMWAVEBUFFER buffer{};
    buffer.sequence = static_cast<DWORD>(header.reserved);
    buffer.length = header.dwBufferLength;
    buffer.writtenAt = State().writtenAt[buffer.sequence % kTapWaiting];
    buffer.samples = reinterpret_cast<const BYTE*>(header.lpData);
    call(PLATFORM_WAVE_WRITTEN, &buffer, State().context);
}

void TapReportPlayed(const PLATFORMWAVEBUFFER& buffer) {
    const PLATFORMWAVETAP call = State().tap.load(std::memory_order_acquire);
    if (call != nullptr) {
        call(PLATFORM_WAVE_PLAYED, &buffer, State().context);
    }
}

}  // namespace ovplatform

extern "C" void PlatformSetWaveTap(PLATFORMWAVETAP tap, void* context) {
    // Stored before the tap's release store, so a thread whose acquire load sees this tap sees its
    // context too.
    ovplatform::State().context = context;
    ovplatform::State().tap.store(tap, std::memory_order_release);
}
