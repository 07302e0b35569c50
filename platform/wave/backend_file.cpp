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
#include <algorithm>
#include <cerrno>
#include <string>

#include "internal/message_poller.h"
#include "orvane/platform/clock.h"
#include "orvane/platform/waveout.h"
#include "wave/device_format.h"
#include "wave/gap_counter.h"
#include "wave/wave_backend.h"
#include "wave/wave_file_writer.h"

namespace ovplatform {
namespace {

constexpr uint64_t kMsPerSecond = 1000;
// An unsigned clock step this large is the clock set back, not time passing.
constexpr DWORD kBackwardStep = 0x80000000u;

class FileDevice {
  public:
    MMRESULT Select(const char* path) {
        if (path == nullptr || path[0] == '\0') {
            return MMSYSERR_INVALPARAM;
        }
        path_ = path;
        started_ = false;
        gaps_.ClearCount();
        writer_.ClearError();
        return MMSYSERR_NOERROR;
    }

    // Ends the file at the current time; the device is closed.
    void Deselect() {
        if (started_ && writer_.Continue()) {
            PlaySilenceUntil(Due());
            writer_.Finish();
        }
        started_ = false;
        path_.clear();
    }

    // The first open of a selection creates the file and starts its timeline; a later one adds
    // the silence of the closed time to it.
    MMRESULT Open() {
        const bool ready = started_ ? writer_.Continue() : writer_.Create(path_);
        if (!ready) {
            return writer_.error() == ENOMEM ? MMSYSERR_NOMEM : MMSYSERR_ERROR;
        }
        if (!started_) {
            started_ = true;
            lastTime_ = timeGetTime();
            firstOpen_ = lastTime_;
            elapsedMs_ = 0;
            played_ = 0;
        }
        PlaySilenceUntil(Due());
        gaps_.Restart();
        return MMSYSERR_NOERROR;
    }

    void Close() { writer_.Finish(); }

    void Update(WaveDevice& device) { PlayUntil(device, Due()); }

    void Reset() { gaps_.Restart(); }

    DWORD Underruns() const { return gaps_.gaps(); }

    int Error() const { return writer_.error(); }

    // The clock time of the file's end, to the nearest millisecond: its samples' place after
    // the first open.
    DWORD PlayedClock() const {
        return firstOpen_ +
               static_cast<DWORD>((played_ * kMsPerSecond + kDeviceRate / 2) / kDeviceRate);
    }

  private:
    // The samples due by now: the clock's steps since the first open, a step back ignored.
    uint64_t Due() {
        const DWORD now = timeGetTime();
        const DWORD step = now - lastTime_;
        lastTime_ = now;
        if (step < kBackwardStep) {
            elapsedMs_ += step;
        }
        return elapsedMs_ * kDeviceRate / kMsPerSecond;
    }

    void PlaySilenceUntil(uint64_t due) {
        if (played_ < due) {
            writer_.WriteSilence(due - played_);
            gaps_.PlayedSilence();
            played_ = due;
        }
    }

    void PlayUntil(WaveDevice& device, uint64_t due) {
        for (;;) {
            while (device.head != nullptr && device.headPlayed >= device.head->dwBufferLength) {
                ReturnHead(device);
            }
            if (played_ >= due) {
                return;
            }
            if (device.head == nullptr) {
                PlaySilenceUntil(due);
                continue;
            }
            const DWORD left = device.head->dwBufferLength - device.headPlayed;
            const DWORD count = static_cast<DWORD>(std::min<uint64_t>(left, due - played_));
            writer_.Write(
                reinterpret_cast<const unsigned char*>(device.head->lpData) + device.headPlayed,
                count);
            gaps_.PlayedSound();
            device.headPlayed += count;
            played_ += count;
        }
    }

    std::string path_;
    WaveFileWriter writer_;
    bool started_ = false;  // the device has been opened since the selection
    DWORD lastTime_ = 0;
    DWORD firstOpen_ = 0;     // timeGetTime() of the first open
    uint64_t elapsedMs_ = 0;  // clock time since the first open
    uint64_t played_ = 0;     // samples in the file
    GapCounter gaps_;
};

FileDevice& Device() {
    static FileDevice* device = new FileDevice;  // lives until exit
    return *device;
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
