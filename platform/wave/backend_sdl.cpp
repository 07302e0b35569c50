// The "sdl" wave backend: a real audio device through SDL2.
//
// SDL2 is loaded only when the host selects this backend: a process that never plays on a real
// device (a render, a test) maps none of SDL's libraries (X11, Wayland, PulseAudio, D-Bus...).
// SDL's headers give the types; the few calls used come from the library through a table.
//
// SDL's audio thread pulls samples from the queued buffers in its callback, which runs under
// SDL's device lock; the core takes the same lock around its own work on the queue. The
// callback reaches the rest of the process only through PostMessage (in ReturnHead), so none
// of the system's code ever runs on SDL's thread. Where the queue runs dry it plays silence
// and counts the gap. (SDL opens a device paused and, until Open starts it a moment later,
// may play its own unsigned silence, 128, first.)
//
// The audio system's own diagnostics (ALSA prints several lines when there is no device, SDL's
// drivers log) are kept from standard error while the backend is selected, and the backend
// prints nothing either: the host reports a device that does not start or open in its own words.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#include "internal/lasting.h"
#include "wave/device_format.h"
#include "wave/gap_counter.h"
#include "wave/wave_backend.h"

namespace ovplatform {
namespace {

// Samples per callback: 512, about 46 ms at 11025 Hz. SDL asks the sound server for about one
// callback's worth of buffering, so a shorter callback makes the server wake and mix more often
// (256 samples cost PulseAudio about 7 % of a core for one 11025 Hz stream); a longer one adds
// its length to every sound's start and returns several short buffers at once. 512 is the
// shortest buffer the sound service uses, so the callback never takes more than one of the
// service's buffers ahead of what plays and adds no more delay than one buffer already does.
constexpr Uint16 kCallbackSamples = 512;

// The SDL2 library by its run-time name, and the calls this backend makes, resolved from it the
// first time the backend is selected. The library stays loaded until the process ends: SDL
// leaves threads and exit handlers that must not outlive its code.
constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

struct SdlCalls {
    decltype(&SDL_SetHint) SetHint = nullptr;
    decltype(&SDL_LogSetPriority) LogSetPriority = nullptr;
    decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
    decltype(&SDL_LockAudioDevice) LockAudioDevice = nullptr;
    decltype(&SDL_UnlockAudioDevice) UnlockAudioDevice = nullptr;
};

template <class Call>
bool Resolve(void* library, const char* name, Call& call) {
    call = reinterpret_cast<Call>(dlsym(library, name));
    return call != nullptr;
}

// The loaded library's calls; null when SDL2 is not installed (tried again at the next select).
const SdlCalls* Sdl() {
    static SdlCalls calls;
    static bool loaded = false;
    if (loaded) {
        return &calls;
    }
    void* library = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return nullptr;
    }
    SdlCalls found;
    if (!Resolve(library, "SDL_SetHint", found.SetHint) ||
        !Resolve(library, "SDL_LogSetPriority", found.LogSetPriority) ||
        !Resolve(library, "SDL_InitSubSystem", found.InitSubSystem) ||
        !Resolve(library, "SDL_QuitSubSystem", found.QuitSubSystem) ||
        !Resolve(library, "SDL_OpenAudioDevice", found.OpenAudioDevice) ||
        !Resolve(library, "SDL_PauseAudioDevice", found.PauseAudioDevice) ||
        !Resolve(library, "SDL_CloseAudioDevice", found.CloseAudioDevice) ||
        !Resolve(library, "SDL_LockAudioDevice", found.LockAudioDevice) ||
        !Resolve(library, "SDL_UnlockAudioDevice", found.UnlockAudioDevice)) {
        dlclose(library);
        return nullptr;
    }
    calls = found;
    loaded = true;
    return &calls;
}

// ALSA prints its errors to standard error unless the process sets a handler of its own.
// libasound is loaded here (SDL loads the same library when it tries ALSA) only to set one that
// drops them while the backend is selected, and the default again afterwards.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                  const char* format, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);

void DropAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa(bool quiet) {
    static const SetAlsaErrorHandler set = [] {
        SetAlsaErrorHandler found = nullptr;
        if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL); alsa != nullptr) {
            Resolve(alsa, "snd_lib_error_set_handler", found);
        }
        return found;
    }();
    if (set != nullptr) {
        set(quiet ? DropAlsaError : nullptr);
    }
}

struct SdlAudio {
    bool started = false;  // SDL's audio subsystem is initialised for this selection
    SDL_AudioDeviceID id = 0;
    GapCounter gaps;
};

// Built in static storage and never destroyed: the library's destructor may be its first use,
// and reaching it there allocates nothing.
SdlAudio& Audio() {
    return Lasting<SdlAudio>();
}

// SDL's thread: fills stream from the queue, silence where it is empty.
void Fill(void* userdata, Uint8* stream, int length) {
    WaveDevice& device = *static_cast<WaveDevice*>(userdata);
    const auto wanted = static_cast<DWORD>(length);
    DWORD filled = 0;
    while (filled < wanted) {
        WAVEHDR* head = device.head;
        if (head == nullptr) {
            std::memset(stream + filled, kSilence, wanted - filled);
            Audio().gaps.PlayedSilence();
            return;
        }
        const DWORD count = std::min(head->dwBufferLength - device.headPlayed, wanted - filled);
        if (count != 0) {
            std::memcpy(stream + filled, head->lpData + device.headPlayed, count);
            Audio().gaps.PlayedSound();
        }
        filled += count;
        device.headPlayed += count;
        if (device.headPlayed >= head->dwBufferLength) {
            ReturnHead(device);
        }
    }
}

// Loads SDL and starts its audio; a system without SDL2 or whose audio does not start has no
// device.
MMRESULT Select(const char*) {
    Audio().gaps.ClearCount();
    if (Audio().started) {
        return MMSYSERR_NOERROR;
    }
    const SdlCalls* sdl = Sdl();
    if (sdl == nullptr) {
        return MMSYSERR_NODRIVER;
    }
    QuietAlsa(true);
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL's audio drivers log to standard error too (the disk driver warns that it is one).
    sdl->LogSetPriority(SDL_LOG_CATEGORY_AUDIO, SDL_NUM_LOG_PRIORITIES);
    if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) {
        QuietAlsa(false);
        return MMSYSERR_NODRIVER;
    }
    Audio().started = true;
    return MMSYSERR_NOERROR;
}

void Deselect() {
    if (Audio().started) {
        Sdl()->QuitSubSystem(SDL_INIT_AUDIO);
        Audio().started = false;
        QuietAlsa(false);
    }
}

UINT DeviceCount() {
    return Audio().started ? 1 : 0;
}

MMRESULT Open(WaveDevice& device) {
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(device.format.wf.nSamplesPerSec);
    wanted.format = AUDIO_U8;
    wanted.channels = static_cast<Uint8>(device.format.wf.nChannels);
    wanted.samples = kCallbackSamples;
    wanted.callback = Fill;
    wanted.userdata = &device;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware wants.
    const SDL_AudioDeviceID id = Sdl()->OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (id == 0) {
        return MMSYSERR_ERROR;
    }
    Audio().id = id;
    Audio().gaps.Restart();
    Sdl()->PauseAudioDevice(id, 0);
    return MMSYSERR_NOERROR;
}

void Close(WaveDevice&) {
    Sdl()->CloseAudioDevice(Audio().id);  // waits for the callback to finish
    Audio().id = 0;
}

void Lock(WaveDevice&) {
    Sdl()->LockAudioDevice(Audio().id);
}
void Unlock(WaveDevice&) {
    Sdl()->UnlockAudioDevice(Audio().id);
}
void Reset(WaveDevice&) {
    Audio().gaps.Restart();
}
DWORD Underruns() {
    return Audio().gaps.gaps();
}

// One callback's worth: SDL asks for exactly what was wanted, as no change is allowed at open.
UINT PullFrames() {
    return kCallbackSamples;
}

// Closes SDL's audio when the platform library goes, in case a host left it running.
__attribute__((destructor)) void StopAudio() {
    if (Audio().id != 0) {
        Sdl()->CloseAudioDevice(Audio().id);
        Audio().id = 0;
    }
    Deselect();
}

}  // namespace

const WaveBackend kSdlWaveBackend = {
    .name = "sdl",
    .description = "the system's audio device through SDL2",
    .select = Select,
    .deselect = Deselect,
    .deviceCount = DeviceCount,
    .open = Open,
    .close = Close,
    .lock = Lock,
    .unlock = Unlock,
    .reset = Reset,
    .underruns = Underruns,
    .pullFrames = PullFrames,
};

}  // namespace ovplatform
