// The contract between the wave output core and a device backend, and the table of backends.
#ifndef ORVANE_PLATFORM_WAVE_WAVE_BACKEND_H
#define ORVANE_PLATFORM_WAVE_WAVE_BACKEND_H

#include <cstddef>

#include "wave_device.h"

namespace ovplatform {

// One backend: a name and its operations. A backend leaves null what it does not need; the
// table fills every null slot with a default (noted below), so the core calls every slot
// without checking. Each backend keeps its state private to its own file.
//
// The core calls, in this order: select (when the host chooses the backend), deviceCount,
// queryFormat, open; then lock ... unlock around update, written and reset; close; and
// deselect when the host chooses another backend.
struct WaveBackend {
    const char* name;
    const char* description;
    // Takes the host's option; NOERROR or why the backend cannot be used. Default: NOERROR.
    MMRESULT (*select)(const char* option);
    // Undoes select; no device is open. Default: nothing.
    void (*deselect)();
    // Devices there are. Default: 0.
    UINT (*deviceCount)();
    // Whether the device plays format. Default: only the one device format.
    MMRESULT (*queryFormat)(const PCMWAVEFORMAT& format);
    // Starts the device; NOERROR or why not (the core then forgets the device). Default: NOERROR.
    MMRESULT (*open)(WaveDevice& device);
    // Stops the device, whose queue is empty. Not under the lock. Default: nothing.
    void (*close)(WaveDevice& device);
    // Excludes the backend's own thread from the queue. Default: nothing.
    void (*lock)(WaveDevice& device);
    void (*unlock)(WaveDevice& device);
    // Brings playing up to timeGetTime(), returning buffers that have played. Called before
    // every write, reset, close and count of the queue and whenever the host's loop asks for
    // messages. Default: nothing.
    void (*update)(WaveDevice& device);
    // header has just been appended to the queue. Default: nothing.
    void (*written)(WaveDevice& device, const WAVEHDR& header);
    // The core is about to return every queued buffer. Default: nothing.
    void (*reset)(WaveDevice& device);
    // PlatformWaveUnderruns. Default: 0.
    DWORD (*underruns)();
};

extern const WaveBackend kNoneWaveBackend;
extern const WaveBackend kFileWaveBackend;
extern const WaveBackend kCaptureWaveBackend;
#ifdef ORVANE_HAVE_SDL2
extern const WaveBackend kSdlWaveBackend;
#endif

// The index-th built-in backend with its defaults filled in; null past the last.
const WaveBackend* WaveBackendAt(size_t index);
// The built-in backend called name; null when there is none.
const WaveBackend* FindWaveBackend(const char* name);

}  // namespace ovplatform

#endif
