// The waveOut calls: argument checks, the open device and its queue, and the host's choice of
// backend.
#include <array>
#include <memory>
#include <new>

#include "internal/lasting.h"
#include "internal/message_poller.h"
#include "internal/message_room.h"
#include "wave/wave_backend.h"
#include "wave/wave_tap.h"

namespace ovplatform {
namespace {

constexpr DWORD kKnownOpenFlags = WAVE_FORMAT_QUERY | WAVE_ALLOWSYNC | CALLBACK_TYPEMASK;
// Messages a window-notified device may have waiting at once without the queue growing: its
// MM_WOM_OPEN, MM_WOM_CLOSE and the MM_WOM_DONE of every buffer a host keeps in flight.
constexpr size_t kNoticeRoom = 32;

// Holds the backend's device lock for a scope.
class DeviceLock {
  public:
    explicit DeviceLock(WaveDevice& device) : device_(device) { device_.backend->lock(device_); }
    ~DeviceLock() { device_.backend->unlock(device_); }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

  private:
    WaveDevice& device_;
};

// The device's lock, taken first, then its playing brought up to timeGetTime() (the backend's
// update), so what follows sees every buffer that has played by now.
class UpdatedDeviceLock {
  public:
    explicit UpdatedDeviceLock(WaveDevice& device) : lock_(device) {
        device.backend->update(device);
    }

  private:
    DeviceLock lock_;
};

// Hands the tap the reports of the buffers device has returned, outside its lock.
void ReportReturned(WaveDevice& device) {
    if (!TapInstalled()) {
        return;
    }
    std::array<PLATFORMWAVEBUFFER, kTapWaiting> returned;
    size_t count = 0;
    {
        DeviceLock lock(device);
        count = TapTakeReturned(returned.data(), returned.size());
    }
    for (size_t i = 0; i < count; ++i) {
        TapReportPlayed(returned[i]);
    }
}

bool HeaderUsable(const WAVEHDR* header, UINT size) {
    return header != nullptr && size >= sizeof(WAVEHDR) &&
           (header->lpData != nullptr || header->dwBufferLength == 0);
}

// The open device, if any (one can be open at a time), and the selected backend. Handles come
// from a counter, so a closed device's handle never names a later one.
class WaveOutput {
  public:
    UINT DeviceCount() const { return backend_->deviceCount(); }

    MMRESULT Open(HWAVEOUT* out, UINT deviceId, const WAVEFORMAT* format, uintptr_t callback,
                  DWORD flags) {
        const DWORD callbackKind = flags & CALLBACK_TYPEMASK;
        if ((flags & ~kKnownOpenFlags) != 0 ||
            (callbackKind != CALLBACK_NULL && callbackKind != CALLBACK_WINDOW)) {
            return MMSYSERR_INVALFLAG;
        }
        const bool query = (flags & WAVE_FORMAT_QUERY) != 0;
        if (format == nullptr || (out == nullptr && !query)) {
            return MMSYSERR_INVALPARAM;
        }
        const UINT devices = DeviceCount();
        if (devices == 0) {
            return MMSYSERR_NODRIVER;
        }
        if (deviceId != WAVE_MAPPER && deviceId >= devices) {
            return MMSYSERR_BADDEVICEID;
        }
        if (format->wFormatTag != WAVE_FORMAT_PCM) {
            return WAVERR_BADFORMAT;
        }
        const auto& pcm = *reinterpret_cast<const PCMWAVEFORMAT*>(format);
        if (const MMRESULT playable = backend_->queryFormat(pcm); playable != MMSYSERR_NOERROR) {
            return playable;
        }
        if (query) {
            return MMSYSERR_NOERROR;
        }
        const HWND window =
            callbackKind == CALLBACK_WINDOW ? reinterpret_cast<HWND>(callback) : nullptr;
        if (callbackKind == CALLBACK_WINDOW && !IsWindow(window)) {
            return MMSYSERR_INVALPARAM;
        }
        if (device_ != nullptr) {
            return MMSYSERR_ALLOCATED;
        }
        return Start(out, pcm, window);
    }

    MMRESULT Prepare(HWAVEOUT handle, WAVEHDR* header, UINT size, bool prepare) {
        WaveDevice* device = Find(handle);
        if (device == nullptr) {
            return MMSYSERR_INVALHANDLE;
        }
        if (!HeaderUsable(header, size)) {
            return MMSYSERR_INVALPARAM;
        }
        DeviceLock lock(*device);
        if ((header->dwFlags & WHDR_INQUEUE) != 0) {
            return WAVERR_STILLPLAYING;
        }
        header->dwFlags =
            prepare ? header->dwFlags | WHDR_PREPARED : header->dwFlags & ~WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }

    MMRESULT Write(HWAVEOUT handle, WAVEHDR* header, UINT size) {
        WaveDevice* device = Find(handle);
        if (device == nullptr) {
            return MMSYSERR_INVALHANDLE;
        }
        if (!HeaderUsable(header, size)) {
            return MMSYSERR_INVALPARAM;
        }
        {
            DeviceLock lock(*device);
            if ((header->dwFlags & WHDR_PREPARED) == 0) {
                return WAVERR_UNPREPARED;
            }
            if ((header->dwFlags & WHDR_INQUEUE) != 0) {
                return WAVERR_STILLPLAYING;
            }
            device->backend->update(*device);
            AppendToQueue(*device, header);
            TapQueued(*header);
            device->backend->written(*device, *header);
        }
        ReportReturned(*device);
        TapReportWritten(*header);
        return MMSYSERR_NOERROR;
    }

    MMRESULT Reset(HWAVEOUT handle) {
        WaveDevice* device = Find(handle);
        if (device == nullptr) {
            return MMSYSERR_INVALHANDLE;
        }
        {
            UpdatedDeviceLock lock(*device);
            device->backend->reset(*device);
            while (device->head != nullptr) {
                ReturnHead(*device);
            }
        }
        ReportReturned(*device);
        return MMSYSERR_NOERROR;
    }

    MMRESULT Close(HWAVEOUT handle) {
        WaveDevice* device = Find(handle);
        if (device == nullptr) {
            return MMSYSERR_INVALHANDLE;
        }
        {
            UpdatedDeviceLock lock(*device);
            if (device->head != nullptr) {
                return WAVERR_STILLPLAYING;
            }
        }
        ReportReturned(*device);
        device->backend->close(*device);
        if (device->window != nullptr) {
            PostMessage(device->window, MM_WOM_CLOSE, reinterpret_cast<WPARAM>(handle), 0);
        }
        device_.reset();
        return MMSYSERR_NOERROR;
    }

    MMRESULT Select(const char* name, const char* option) {
        if (device_ != nullptr) {
            return MMSYSERR_ALLOCATED;
        }
        backend_->deselect();
        backend_ = WaveBackendAt(0);
        const WaveBackend* chosen = FindWaveBackend(name);
        if (chosen == nullptr) {
            return MMSYSERR_NODRIVER;
        }
        MMRESULT result;
        try {
            result = chosen->select(option);
        } catch (const std::bad_alloc&) {
            result = MMSYSERR_NOMEM;
        }
        if (result != MMSYSERR_NOERROR) {
            return result;
        }
        backend_ = chosen;
        TapSelected();
        return MMSYSERR_NOERROR;
    }

    const WaveBackend& backend() const { return *backend_; }

    // Buffers in the open device's queue once it has played up to now; 0 when none is open.
    UINT QueuedBuffers() {
        if (device_ == nullptr) {
            return 0;
        }
        UINT queued = 0;
        {
            UpdatedDeviceLock lock(*device_);
            queued = static_cast<UINT>(QueueLength(*device_));
        }
        ReportReturned(*device_);
        return queued;
    }

    // Lets the open device return the buffers that have played by now.
    void Poll() {
        if (device_ == nullptr) {
            return;
        }
        { UpdatedDeviceLock lock(*device_); }
        ReportReturned(*device_);
    }

  private:
    // Everything that needs memory comes before the device starts: the message queue's room
    // for the device's notices and the record. Running out of memory then refuses the open
    // with nothing started, posted or kept.
    MMRESULT Start(HWAVEOUT* out, const PCMWAVEFORMAT& format, HWND window) {
        if (window != nullptr && !ReservePostRoom(kNoticeRoom)) {
            return MMSYSERR_NOMEM;
        }
        device_.reset(new (std::nothrow) WaveDevice);
        if (device_ == nullptr) {
            return MMSYSERR_NOMEM;
        }
        WaveDevice& opened = *device_;
        opened.handle = reinterpret_cast<HWAVEOUT>(next_);
        opened.window = window;
        opened.format = format;
        opened.backend = backend_;
        ++next_;
        MMRESULT started;
        try {
            started = backend_->open(opened);
        } catch (const std::bad_alloc&) {
            started = MMSYSERR_NOMEM;
        }
        if (started != MMSYSERR_NOERROR) {
            device_.reset();
            return started;
        }
        TapOpened(opened);
        AddMessagePoller(PollDevices);
        *out = opened.handle;
        if (window != nullptr) {
            PostMessage(window, MM_WOM_OPEN, reinterpret_cast<WPARAM>(opened.handle), 0);
        }
        return MMSYSERR_NOERROR;
    }

    // The open device when handle names it; null otherwise (also for a closed device's).
    WaveDevice* Find(HWAVEOUT handle) {
        return device_ != nullptr && device_->handle == handle ? device_.get() : nullptr;
    }

    static void PollDevices();

    const WaveBackend* backend_ = WaveBackendAt(0);
    std::unique_ptr<WaveDevice> device_;  // the open device; null when none is
    uintptr_t next_ = 1;
};

WaveOutput& Output() {
    return Lasting<WaveOutput>();
}

void WaveOutput::PollDevices() {
    Output().Poll();
}

}  // namespace
}  // namespace ovplatform

using ovplatform::Output;

extern "C" {

UINT waveOutGetNumDevs(void) {
    return Output().DeviceCount();
}

MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMAT* format, uintptr_t callback,
                     uintptr_t /*instance*/, DWORD flags) {
    return Output().Open(device, deviceId, format, callback, flags);
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) {
    return Output().Prepare(device, header, size, true);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) {
    return Output().Prepare(device, header, size, false);
}

MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size) {
    return Output().Write(device, header, size);
}

MMRESULT waveOutReset(HWAVEOUT device) {
    return Output().Reset(device);
}

MMRESULT waveOutClose(HWAVEOUT device) {
    return Output().Close(device);
}

MMRESULT PlatformSelectWaveBackend(const char* name, const char* option) {
    return Output().Select(name, option);
}

const char* PlatformSelectedWaveBackend(void) {
    return Output().backend().name;
}

const char* PlatformWaveBackendName(UINT index) {
    const ovplatform::WaveBackend* backend = ovplatform::WaveBackendAt(index);
    return backend != nullptr ? backend->name : nullptr;
}

DWORD PlatformWaveUnderruns(void) {
    return Output().backend().underruns();
}

UINT PlatformWaveQueuedBuffers(void) {
    return Output().QueuedBuffers();
}

UINT PlatformWavePullFrames(void) {
    return Output().backend().pullFrames();
}

}  // extern "C"
