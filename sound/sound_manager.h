// SOUNDMANAGER: the sound service's one object. It owns the wave output device, the output
// buffers and the three queues they circulate through, and the four channels. The service
// builds it on the proxy window's WM_INITDIALOG and destroys it on the window's WM_DESTROY.
//
// Buffer cycle: FreeQueue -> (fill cycle) -> ReadyQueue -> (paced write) -> PlayingQueue ->
// (completion) -> FreeQueue. Every buffer stands in exactly one queue at every moment.
#ifndef ORVANE_SOUND_SOUND_MANAGER_H
#define ORVANE_SOUND_SOUND_MANAGER_H

#include <cstddef>
#include <cstdint>

#include "buffer_queue.h"
#include "configuration.h"
#include "mixer.h"
#include "orvane/abi.h"
#include "orvane/platform/waveout.h"
#include "orvane/platform/window.h"
#include "sound_channels.h"
#include "wave_buffer.h"
#include "wave_source.h"
#include "write_pacing.h"

namespace ovaudio {
struct SoundManagerProbe;
}

class SOUNDMANAGER {
  public:
    // Builds the manager for window with config's Buffers and BufferSize, which stay fixed for
    // its life: every header and sample block allocated and locked, all buffers in the
    // FreeQueue in index order, then the device opened (a device that does
    // not open leaves it closed). FullyBuilt() tells whether every allocation succeeded; a
    // manager that is not fully built must be destroyed unused. pacing is the library's.
    SOUNDMANAGER(HWND window, const ovaudio::Configuration& config, ovaudio::WritePacing& pacing);
    // Releases the device, destroys every sound, frees every block.
    ~SOUNDMANAGER();
    SOUNDMANAGER(const SOUNDMANAGER&) = delete;
    SOUNDMANAGER& operator=(const SOUNDMANAGER&) = delete;

    bool FullyBuilt() const { return fullyBuilt_; }
    HWND Window() const { return window_; }

    // Opens the device in the fixed format with the window as its callback and prepares every
    // header; nothing happens when it is open already, and it stays closed when there is no
    // device or the format cannot be played.
    void OpenDevice();
    // Resets the device (its buffers come back as MM_WOM_DONE), unprepares every header and
    // closes it. The queues and the channels keep what they hold. Nothing when closed.
    void ReleaseDevice();
    bool DeviceOpen() const { return device_ != nullptr; }
    // The host's activation (WM_ACTIVATEAPP, SOUND_SETACTIVE): opens the device when active,
    // releases it otherwise.
    void SetActive(bool active) { active ? OpenDevice() : ReleaseDevice(); }

    // SOUND_TICK: writes the ReadyQueue's head when a write is due, then runs the fill cycle.
    // A tick that arrives while one runs returns at once. Allocates nothing.
    void Tick();
    // A played buffer came back: the buffer whose header is header moves from the
    // PlayingQueue to the FreeQueue. The buffer is found by comparing header with the address
    // of each buffer's header; nothing is read through header. A pointer that is no buffer's
    // header (null, another manager's, a freed one, any address), or the header of a buffer
    // that is not in the PlayingQueue (a stale or repeated completion), changes nothing.
    void Completion(const WAVEHDR* header);

    // Mixes source's next blocks into the buffers of the ReadyQueue, head to tail, when the
    // device is open and at least two sounds play: the new sound joins the ones already
    // waiting to be written instead of starting behind them.
    void PreFill(ovaudio::SoundSource& source);
    // Stops every sound; an open device is reset first, so that what it holds comes back.
    void StopAll();

    ovaudio::ChannelTable& Channels() { return soundChannels_; }
    const ovaudio::DeviceFormat& Format() const { return format_; }
    uint16_t BufferSize() const { return bufferSize_; }
    uint16_t BufferCount() const { return bufferCount_; }

    // Wave output callbacks. CALLBACK performs the completion of the header param1 for the
    // manager at instance when message is WOM_DONE; other messages, and a null instance, do
    // nothing. DMACALLBACK does nothing. The device is opened with window notification, so
    // the device never calls either.
    ORVANE_EXPORT static void CALLBACK(HWAVEOUT hwave, UINT message, uintptr_t instance,
                                       uintptr_t param1, uintptr_t param2);
    ORVANE_EXPORT static void DMACALLBACK(HWAVEOUT hwave, UINT message, uintptr_t instance,
                                          uintptr_t param1, uintptr_t param2);

  private:
    friend struct ovaudio::SoundManagerProbe;  // tests read the queues through the probe header

    bool BuildBuffer(uint16_t index);
    void FreeBuffer(uint16_t index);
    void WriteNext();
    void FillCycle();

    HWND window_;
    HWAVEOUT device_ = nullptr;
    ovaudio::DeviceFormat format_;
    const uint8_t* mixInputs_[ovaudio::kMaxMixInputs] = {};
    ovaudio::ChannelTable soundChannels_;
    bool ticking_ = false;
    ovaudio::WaveBuffer* bufferTable_[ovaudio::kMaxBuffers] = {};
    ovaudio::BufferQueue freeQueue_;
    ovaudio::BufferQueue readyQueue_;
    ovaudio::BufferQueue playingQueue_;
    uint16_t bufferCount_ = 0;
    uint16_t bufferSize_;
    ovaudio::WritePacing& pacing_;
    bool fullyBuilt_ = false;
};

#endif
