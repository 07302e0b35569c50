// The contract between the wave output core and a device backend, and the table of backends.
#ifndef ORVANE_PLATFORM_WAVE_WAVE_BACKEND_H
#define ORVANE_PLATFORM_WAVE_WAVE_BACKEND_H

#include <cstddef>

#include "wave/wave_device.h"

namespace ovplatform {

// One backend: a name and its operations. A backend names only the operations it implements
// (designated initializers leave the rest null); the
// table fills every null slot with a default (noted below), so the core calls every slot
// without checking. Each backend keeps its state private to its own file.
//
// The core calls, in this order: select (when the host chooses the backend), deviceCount,
// queryFormat, open; then lock ... unlock around update, written and reset; close; and
// deselect when the host chooses another backend.
struct WaveBackend {
    const char* name = nullptr;
    const char* description = nullptr;
    // Takes the host's option; NOERROR or why the backend cannot be used. Default: NOERROR.
    MMRESULT (*select)(const char* option) = nullptr;
    // Undoes select; no device is open. Default: nothing.
    void (*deselect)() = nullptr;
    // Devices there are. Default: 0.
    UINT (*deviceCount)() = nullptr;
    // Whether the device plays format. Default: only the one device format.
    MMRESULT (*queryFormat)(const PCMWAVEFORMAT& format) = nullptr;
    // Starts the device; NOERROR or why not (the core then forgets the device). Default: NOERROR.
    MMRESULT (*open)(WaveDevice& device) = nullptr;
    // Stops the device, whose queue is empty. Not under the lock. Default: nothing.
    void (*close)(WaveDevice& device) = nullptr;
    // Excludes the backend's own thread from the queue. Default: nothing.
    void (*lock)(WaveDevice& device) = nullptr;
    void (*unlock)(WaveDevice& device) = nullptr;
    // Brings playing up to timeGetTime(), returning buffers that have played. Called before
    // every write, reset, close and count of the queue and whenever the host's loop asks for
    // messages. Default: nothing.
    void (*update)(WaveDevice& device) = nullptr;
    // header has just been appended to the queue. Default: nothing.
    void (*written)(WaveDevice& device, const WAVEHDR& header) = nullptr;
    // The core is about to return every queued buffer. Default: nothing.
    void (*reset)(WaveDevice& device) = nullptr;
    // PlatformWaveUnderruns. Default: 0.
    DWORD (*underruns)() = nullptr;
    // PlatformWavePullFrames. Default: 0 (each buffer taken whole).
    UINT (*pullFrames)() = nullptr;
    // The clock time at which what the device has played so far ends, for the tap's played
    // times; called under the lock as a buffer is returned. Default: timeGetTime().
    DWORD (*playedClock)(const WaveDevice& device) = nullptr;
};

extern const WaveBackend kNoneWaveBackend;
extern const WaveBackend kFileWaveBackend;
extern const WaveBackend kCaptureWaveBackend;
extern const WaveBackend kDiscardWaveBackend;
#ifdef ORVANE_HAVE_SDL2
extern const WaveBackend kSdlWaveBackend;
#endif

// The index-th built-in backend with its defaults filled in; null past the last.
const WaveBackend* WaveBackendAt(size_t index) noexcept;
// The built-in backend called name; null when there is none.
const WaveBackend* FindWaveBackend(const char* name) noexcept;

}  // namespace ovplatform

#endif
