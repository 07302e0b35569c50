// The "file" wave backend: a device that plays into a WAVE file in the clock's time.
//
// A selection's file has one timeline, from the device's first open: by timeGetTime() t the
// file holds (t - first open) * 11025 / 1000 samples, taken from the queued buffers back to
// back and, where the queue is empty or the device is closed, silence. Playing is brought up
// to date whenever the core asks (writes, resets, closes and the host's message loop), so no
// thread is needed and a virtual clock gives the same file every time. A buffer is returned
// once its last sample has played.
//
// The file is complete (its chunk sizes right) whenever the device is closed. It ends at the
// last close, or, when the host selects a backend again while the device is closed, at that
// time: the silence of the closed time up to then is added first. A process that ends (or a
// library unload) with the device open keeps what had played by the last update.
//
// The first failure to create or write the file ends it where it stands (see WaveFileWriter):
// the device goes on in time, returning buffers and writing nothing, and PlatformWaveFileError
// gives the failure to the host, which reports it in its own words.
#include <cerrno>
#include <string>

#include "internal/lasting.h"
#include "internal/message_poller.h"
#include "orvane/platform/waveout.h"
#include "wave/clock_player.h"
#include "wave/wave_backend.h"
#include "wave/wave_file_writer.h"

namespace ovplatform {
namespace {

// What the clock player plays goes into the writer's file.
class FileSink final : public PlayedSink {
  public:
    explicit FileSink(WaveFileWriter& writer) noexcept : writer_(writer) {}
    void Samples(const unsigned char* samples, uint64_t count) override {
        writer_.Write(samples, count);
    }
    void Silence(uint64_t count) override { writer_.WriteSilence(count); }

  private:
    WaveFileWriter& writer_;
};

class FileDevice {
  public:
    MMRESULT Select(const char* path) {
        if (path == nullptr || path[0] == '\0') {
            return MMSYSERR_INVALPARAM;
        }
        path_ = path;
        player_.Forget();
        player_.gaps().ClearCount();
        writer_.ClearError();
        return MMSYSERR_NOERROR;
    }

    // Ends the file at the current time; the device is closed.
    void Deselect() {
        if (player_.started() && writer_.Continue()) {
            player_.SilenceUntilNow(sink_);
            writer_.Finish();
        }
        player_.Forget();
        path_.clear();
    }

    // The first open of a selection creates the file and starts its timeline; a later one adds
    // the silence of the closed time to it.
    MMRESULT Open() {
        const bool ready = player_.started() ? writer_.Continue() : writer_.Create(path_);
        if (!ready) {
            return writer_.error() == ENOMEM ? MMSYSERR_NOMEM : MMSYSERR_ERROR;
        }
        player_.Open(sink_);
        return MMSYSERR_NOERROR;
    }

    void Close() { writer_.Finish(); }

    void Update(WaveDevice& device) { player_.PlayUntilNow(device, sink_); }

    void Reset() { player_.Reset(); }

    DWORD Underruns() const { return player_.gaps().gaps(); }

    int Error() const { return writer_.error(); }

    // The clock time of the file's end: its samples' place after the first open.
    DWORD PlayedClock() const { return player_.PlayedClock(); }

  private:
    std::string path_;
    WaveFileWriter writer_;
    FileSink sink_{writer_};
    ClockPlayer player_;
};

// Built in static storage and never destroyed: the library's destructor may be its first use,
// and reaching it there allocates nothing.
FileDevice& Device() {
    return Lasting<FileDevice>();
}

MMRESULT Select(const char* path) {
    return Device().Select(path);
}
void Deselect() {
    Device().Deselect();
}
UINT OneDevice() {
    return 1;
}
// While open, the device plays only when asked, so the host's waits must ask now and then.
MMRESULT Open(WaveDevice&) {
    const MMRESULT opened = Device().Open();
    if (opened == MMSYSERR_NOERROR) {
        WantTimedPolling();
    }
    return opened;
}
void Close(WaveDevice&) {
    Device().Close();
    DropTimedPolling();
}
void Update(WaveDevice& device) {
    Device().Update(device);
}
void Reset(WaveDevice&) {
    Device().Reset();
}
DWORD Underruns() {
    return Device().Underruns();
}
DWORD PlayedClock(const WaveDevice&) {
    return Device().PlayedClock();
}

// Fixes up the file's sizes when the process ends or the library goes with the device open.
__attribute__((destructor)) void FinishFile() {
    Device().Close();
}

}  // namespace

const WaveBackend kFileWaveBackend = {
    .name = "file",
    .description = "plays into a WAVE file in the clock's time from its first open",
    .select = Select,
    .deselect = Deselect,
    .deviceCount = OneDevice,
    .open = Open,
    .close = Close,
    .update = Update,
    .reset = Reset,
    .underruns = Underruns,
    .playedClock = PlayedClock,
};

}  // namespace ovplatform

int PlatformWaveFileError(void) {
    return ovplatform::Device().Error();
}
