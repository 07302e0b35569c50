// The "sdl" wave backend: a real audio device through SDL2.
//
// SDL's audio thread pulls samples from the queued buffers in its callback, which runs under
// SDL's device lock; the core takes the same lock around its own work on the queue. The
// callback reaches the rest of the process only through PostMessage (in ReturnHead), so none
// of the system's code ever runs on SDL's thread. Where the queue runs dry it plays silence
// and counts the gap. (SDL opens a device paused and, until Open starts it a moment later,
// may play its own unsigned silence, 128, first.)
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "wave/device_format.h"
#include "wave/gap_counter.h"
#include "wave/wave_backend.h"

namespace ovplatform {
namespace {

// Samples per callback: about 23 ms at 11025 Hz, a tenth of a typical sound buffer, so a
// buffer's completion is reported soon after it has played.
constexpr Uint16 kCallbackSamples = 256;

struct SdlAudio {
    bool started = false;  // SDL's audio subsystem is initialised for this selection
    SDL_AudioDeviceID id = 0;
    GapCounter gaps;
};

SdlAudio& Audio() {
    static SdlAudio* audio = new SdlAudio;  // lives until exit
    return *audio;
}

void ReportSdlError(const char* what) {
    std::fprintf(stderr, "sdl audio: cannot %s: %s\n", what, SDL_GetError());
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

MMRESULT Select(const char*) {
    Audio().gaps.ClearCount();
    if (Audio().started) {
        return MMSYSERR_NOERROR;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        ReportSdlError("start the audio system");
        return MMSYSERR_NODRIVER;
    }
    Audio().started = true;
    return MMSYSERR_NOERROR;
}

void Deselect() {
    if (Audio().started) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        Audio().started = false;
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
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (id == 0) {
        ReportSdlError("open the audio device");
        return MMSYSERR_ERROR;
    }
    Audio().id = id;
    Audio().gaps.Restart();
    SDL_PauseAudioDevice(id, 0);
    return MMSYSERR_NOERROR;
}

void Close(WaveDevice&) {
    SDL_CloseAudioDevice(Audio().id);  // waits for the callback to finish
    Audio().id = 0;
}

void Lock(WaveDevice&) {
    SDL_LockAudioDevice(Audio().id);
}
void Unlock(WaveDevice&) {
    SDL_UnlockAudioDevice(Audio().id);
}
void Reset(WaveDevice&) {
    Audio().gaps.Restart();
}
DWORD Underruns() {
    return Audio().gaps.gaps();
}

// Closes SDL's audio when the platform library goes, in case a host left it running.
__attribute__((destructor)) void StopAudio() {
    if (Audio().id != 0) {
        SDL_CloseAudioDevice(Audio().id);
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
};

}  // namespace ovplatform
