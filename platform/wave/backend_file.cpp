// The "file" wave backend: a device that plays into a WAVE file in the clock's time.
//
// The device keeps a timeline from the first write: by timeGetTime() t it has played
// (t - start) * 11025 / 1000 samples, taken from the queued buffers back to back and, where
// the queue was empty, silence. Playing is brought up to date whenever the core asks (writes,
// resets, closes and the host's message loop), so no thread is needed and a virtual clock
// gives the same file every time. A buffer is returned once its last sample has played.
#include <algorithm>
#include <string>

#include "device_format.h"
#include "gap_counter.h"
#include "orvane/platform/clock.h"
#include "wave_backend.h"
#include "wave_file_writer.h"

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
        created_ = false;
        gaps_.ClearCount();
        return MMSYSERR_NOERROR;
    }

    void Deselect() { path_.clear(); }

    // The first open of a selection creates the file; later ones add to it.
    MMRESULT Open() {
        const bool ready = created_ ? writer_.Continue() : writer_.Create(path_);
        if (!ready) {
            return MMSYSERR_ERROR;
        }
        created_ = true;
        running_ = false;
        gaps_.Restart();
        return MMSYSERR_NOERROR;
    }

    void Close() { writer_.Finish(); }

    void Update(WaveDevice& device) {
        if (!running_) {
            return;
        }
        const DWORD now = timeGetTime();
        const DWORD step = now - lastTime_;
        lastTime_ = now;
        if (step < kBackwardStep) {
            elapsedMs_ += step;
        }
        PlayUntil(device, elapsedMs_ * kDeviceRate / kMsPerSecond);
    }

    // The timeline starts with the first buffer.
    void Written() {
        if (!running_) {
            running_ = true;
            lastTime_ = timeGetTime();
            elapsedMs_ = 0;
            played_ = 0;
        }
    }

    void Reset() { gaps_.Restart(); }

    DWORD Underruns() const { return gaps_.gaps(); }

  private:
    void PlayUntil(WaveDevice& device, uint64_t due) {
        for (;;) {
            while (device.head != nullptr && device.headPlayed >= device.head->dwBufferLength) {
                ReturnHead(device);
            }
            if (played_ >= due) {
                return;
            }
            const uint64_t wanted = due - played_;
            if (device.head == nullptr) {
                writer_.WriteSilence(wanted);
                gaps_.PlayedSilence();
                played_ = due;
                continue;
            }
            const DWORD left = device.head->dwBufferLength - device.headPlayed;
            const DWORD count = static_cast<DWORD>(std::min<uint64_t>(left, wanted));
            writer_.Write(
                reinterpret_cast<const unsigned char*>(device.head->lpData) + device.headPlayed,
                count);
            gaps_.PlayedSound();
            device.headPlayed += count;
            played_ += count;
        }
    }

    std::string path_;
    bool created_ = false;
    WaveFileWriter writer_;
    bool running_ = false;  // a buffer has been written since the open
    DWORD lastTime_ = 0;
    uint64_t elapsedMs_ = 0;
    uint64_t played_ = 0;  // samples played since the first write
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
MMRESULT Open(WaveDevice&) {
    return Device().Open();
}
void Close(WaveDevice&) {
    Device().Close();
}
void Update(WaveDevice& device) {
    Device().Update(device);
}
void Written(WaveDevice&, const WAVEHDR&) {
    Device().Written();
}
void Reset(WaveDevice&) {
    Device().Reset();
}
DWORD Underruns() {
    return Device().Underruns();
}

}  // namespace

const WaveBackend kFileWaveBackend = {
    .name = "file",
    .description = "plays into a WAVE file in the clock's time",
    .select = Select,
    .deselect = Deselect,
    .deviceCount = OneDevice,
    .queryFormat = nullptr,
    .open = Open,
    .close = Close,
    .lock = nullptr,
    .unlock = nullptr,
    .update = Update,
    .written = Written,
    .reset = Reset,
    .underruns = Underruns,
};

}  // namespace ovplatform
