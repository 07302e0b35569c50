// The "discard" wave backend: a device that takes every buffer and discards it, in the clock's
// time. It plays exactly as the "file" device does, buffer for buffer and gap for gap, without
// a file: a dry run, faster than real time under a virtual clock.
#include "internal/lasting.h"
#include "internal/message_poller.h"
#include "orvane/platform/waveout.h"
#include "wave/clock_player.h"
#include "wave/wave_backend.h"

namespace ovplatform {
namespace {

// The samples played go nowhere.
class NoSink final : public PlayedSink {
  public:
    void Samples(const unsigned char*, uint64_t) override {}
    void Silence(uint64_t) override {}
};

struct DiscardDevice {
    ClockPlayer player;
    NoSink sink;
};

// Built in static storage and never destroyed: the library's destructor may be its first use,
// and reaching it there allocates nothing.
DiscardDevice& Device() {
    return Lasting<DiscardDevice>();
}

// A selection starts a new timeline at the next open; a reopen continues it.
MMRESULT Select(const char*) {
    Device().player.Forget();
    Device().player.gaps().ClearCount();
    return MMSYSERR_NOERROR;
}
UINT OneDevice() {
    return 1;
}
// While open, the device plays only when asked, so the host's waits must ask now and then.
MMRESULT Open(WaveDevice&) {
    Device().player.Open(Device().sink);
    WantTimedPolling();
    return MMSYSERR_NOERROR;
}
void Close(WaveDevice&) {
    DropTimedPolling();
}
void Update(WaveDevice& device) {
    Device().player.PlayUntilNow(device, Device().sink);
}
void Reset(WaveDevice&) {
    Device().player.Reset();
}
DWORD Underruns() {
    return Device().player.gaps().gaps();
}
DWORD PlayedClock(const WaveDevice&) {
    return Device().player.PlayedClock();
}

}  // namespace

const WaveBackend kDiscardWaveBackend = {
    .name = "discard",
    .description = "takes every buffer and discards it, in the clock's time from its first open",
    .select = Select,
    .deviceCount = OneDevice,
    .open = Open,
    .close = Close,
    .update = Update,
    .reset = Reset,
    .underruns = Underruns,
    .playedClock = PlayedClock,
};

}  // namespace ovplatform
