// The "capture" wave backend: a device for tests that records every written buffer and returns
// buffers only when the test says so.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "internal/lasting.h"
#include "orvane/platform/wavecapture.h"
#include "wave/wave_backend.h"

namespace ovplatform {
namespace {

// Keeps one process-wide record that the backend's operations fill and the exported C functions
// read. Opening stores a pointer to the core's device, and closing drops it. Each write copies the
// buffer's bytes onto the end of one continuous record, while the buffer itself stays queued until
// a test completes it. The record outlives a close, so a test can still read it afterwards.
struct CaptureDevice {
    WaveDevice* open = nullptr;
    std::vector<BYTE> recorded;
    CaptureStats stats{};
};

CaptureDevice& Capture() {
    return Lasting<CaptureDevice>();
}

// Leaves the open pointer alone, so buffers still queued can be completed after a clear.
void ClearRecord() {
    Capture().recorded.clear();
    Capture().stats = CaptureStats{};
}

MMRESULT Select(const char*) {
    ClearRecord();
    return MMSYSERR_NOERROR;
}

UINT OneDevice() {
    return 1;
}

MMRESULT Open(WaveDevice& device) {
    Capture().open = &device;
    ++Capture().stats.opens;
    return MMSYSERR_NOERROR;
}

void Close(WaveDevice&) {
    Capture().open = nullptr;
    ++Capture().stats.closes;
}

void Written(WaveDevice&, const WAVEHDR& header) {
    const auto* data = reinterpret_cast<const BYTE*>(header.lpData);
    try {
        Capture().recorded.insert(Capture().recorded.end(), data, data + header.dwBufferLength);
    } catch (const std::bad_alloc&) {
        // The write stands; only the record misses it (the vector is as it was).
    }
    // Counted outside the try, so a write whose bytes could not be stored still counts.
    ++Capture().stats.writes;
}

void Reset(WaveDevice&) {
    ++Capture().stats.resets;
}

}  // namespace

const WaveBackend kCaptureWaveBackend = {
    .name = "capture",
    .description = "the test device: records written buffers, returns them when a test asks",
    .select = Select,
    .deviceCount = OneDevice,
    .open = Open,
    .close = Close,
    .written = Written,
    .reset = Reset,
};

}  // namespace ovplatform

using ovplatform::Capture;

extern "C" {

void PlatformCaptureGetStats(CaptureStats* stats) {
    if (stats == nullptr) {
        return;
    }
    *stats = Capture().stats;
    // These three fields are worked out at each call from the record and the live queue; the
    // stored counters don't track them.
    stats->bytes = static_cast<DWORD>(Capture().recorded.size());
    stats->open = Capture().open != nullptr ? TRUE : FALSE;
    stats->queued =
        Capture().open != nullptr ? static_cast<UINT>(ovplatform::QueueLength(*Capture().open)) : 0;
}

DWORD PlatformCaptureCopy(DWORD offset, BYTE* dest, DWORD size) {
    const std::vector<BYTE>& recorded = Capture().recorded;
    // Rejecting an offset at or past the end also keeps the subtraction below from wrapping
    // around.
    if (dest == nullptr || offset >= recorded.size()) {
        return 0;
    }
    // With 10 bytes recorded, offset 8 and size 5, this copies the 2 that remain.
    const DWORD count = static_cast<DWORD>(std::min<size_t>(size, recorded.size() - offset));
    std::memcpy(dest, recorded.data() + offset, count);
    return count;
}

UINT PlatformCaptureComplete(UINT count) {
    ovplatform::WaveDevice* device = Capture().open;
    UINT returned = 0;
    // ReturnHead unlinks the head, so each pass sees the next oldest buffer; with 3 queued and a
    // count of 5, the result is 3.
    while (device != nullptr && returned < count && device->head != nullptr) {
        ovplatform::ReturnHead(*device);
        ++returned;
    }
    return returned;
}

void PlatformCaptureClear(void) {
    ovplatform::ClearRecord();
}

}  // extern "C"
