// The table of built-in wave backends, each with its empty slots filled by the defaults.
#include <array>
#include <cstring>

#include "orvane/platform/clock.h"
#include "wave/device_format.h"
#include "wave/wave_backend.h"

namespace ovplatform {
namespace {

MMRESULT SelectAnything(const char*) {
    return MMSYSERR_NOERROR;
}
void DoNothing() {}
UINT NoDevices() {
    return 0;
}
MMRESULT OpenAnything(WaveDevice&) {
    return MMSYSERR_NOERROR;
}
void LeaveDevice(WaveDevice&) {}
void LeaveHeader(WaveDevice&, const WAVEHDR&) {}
DWORD NoUnderruns() {
    return 0;
}
UINT WholeBuffers() {
    return 0;
}
DWORD ClockNow(const WaveDevice&) {
    return timeGetTime();
}

template <class Slot>
void Fill(Slot& slot, Slot fallback) noexcept {
    if (slot == nullptr) {
        slot = fallback;
    }
}

WaveBackend WithDefaults(WaveBackend backend) noexcept {
    Fill(backend.select, SelectAnything);
    Fill(backend.deselect, DoNothing);
    Fill(backend.deviceCount, NoDevices);
    Fill(backend.queryFormat, CheckDeviceFormat);
    Fill(backend.open, OpenAnything);
    Fill(backend.close, LeaveDevice);
    Fill(backend.lock, LeaveDevice);
    Fill(backend.unlock, LeaveDevice);
    Fill(backend.update, LeaveDevice);
    Fill(backend.written, LeaveHeader);
    Fill(backend.reset, LeaveDevice);
    Fill(backend.underruns, NoUnderruns);
    Fill(backend.pullFrames, WholeBuffers);
    Fill(backend.playedClock, ClockNow);
    return backend;
}

// "none" comes first: it is the backend in use until the host selects another. Built in place
// and never destroyed (the records are trivially destructible), so it is there for every
// caller, also in other libraries' exit code, and reaching it cannot fail.
const auto& Table() noexcept {
    static const std::array table{
        WithDefaults(kNoneWaveBackend),    WithDefaults(kFileWaveBackend),
#ifdef ORVANE_HAVE_SDL2
        WithDefaults(kSdlWaveBackend),
#endif
        WithDefaults(kCaptureWaveBackend),  // the test device, used only when asked for by name
        WithDefaults(kDiscardWaveBackend),  // after the others, whose places stay as they were
    };
    return table;
}

}  // namespace

const WaveBackend* WaveBackendAt(size_t index) noexcept {
    return index < Table().size() ? &Table()[index] : nullptr;
}

const WaveBackend* FindWaveBackend(const char* name) noexcept {
    if (name == nullptr) {
        return nullptr;
    }
    for (const WaveBackend& backend : Table()) {
        if (std::strcmp(backend.name, name) == 0) {
            return &backend;
        }
    }
    return nullptr;
}

}  // namespace ovplatform
