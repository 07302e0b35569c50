// SoundHost: drives the messenger and the sound service exactly as an embedding application
// does. In order: Start (select the device, OVPORTINITIALIZE, attach the host's own port, PM_MAIN
// with SOUND_START), then per step Pump and Slice, the requests (posted to "SoundPort"),
// Tick (SOUND_TICK, then a slice); SOUND_DONE reaches the host's port; Shutdown
// (SOUND_SHUTDOWN, OVPORTCLOSE). One host runs at a time.
#ifndef ORVANE_APPS_SOUND_HOST_H
#define ORVANE_APPS_SOUND_HOST_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cues/cue_file.h"
#include "orvane/message.h"
#include "orvane/platform/waveout.h"

namespace orvane {

// The platform's device for a dry run (orvane's --device none): it takes every buffer and
// discards it, in the clock's time, as the file device plays them.
constexpr const char* kDryRunBackend = "discard";

// The host's own settings for SOUND_START, on a device and in a render alike (so a render is
// what the device plays): two buffers of 46 ms. A sound requested while another plays waits
// behind what the device holds, at most both buffers, so it starts within about 100 ms; the
// service writes every 11 ms, which keeps both full under load. The library's own defaults
// (4 x 2048, 743 ms queued) stay for hosts that name no settings.
constexpr int kHostBuffers = 2;
constexpr int kHostBufferSize = 512;

struct HostSettings {
    int buffers = kHostBuffers;        // SOUND_START's Buffers
    int bufferSize = kHostBufferSize;  // SOUND_START's BufferSize
    std::string device;                // the platform's wave backend: "sdl", "file", kDryRunBackend
    std::string outPath;               // the file device's WAVE file
    bool virtualClock = false;
};

// One SOUND_PLAY. The caller keeps path, memory and stream alive until Shutdown: a sound
// plays from the host's memory or file for as long as the service holds it.
struct SoundRequest {
    std::string alias;
    int pair = 0;
    int priority = 0;
    int loop = 0;
    SoundFrom from = SoundFrom::kFile;
    const std::string* path = nullptr;  // kFile
    std::span<const uint8_t> memory;    // kMemory: the whole block
    std::FILE* stream = nullptr;        // kHandle
    uint32_t offset = 0;                // kHandle
    uint32_t length = 0;                // kMemory, kHandle
};

// Hears of the device's buffers through the platform's tap, on the host's thread; the
// buffer's times are milliseconds since the host's start.
class DeviceListener {
  public:
    virtual ~DeviceListener() = default;
    virtual void Written(const PLATFORMWAVEBUFFER& buffer) = 0;
    virtual void Played(const PLATFORMWAVEBUFFER& buffer) = 0;
    // A played buffer's MM_WOM_DONE has been dispatched: the service has it back.
    virtual void Returned() = 0;
};

class SoundHost {
  public:
    using DoneHandler = std::function<void(const std::string& alias)>;

    SoundHost() = default;
    SoundHost(const SoundHost&) = delete;
    SoundHost& operator=(const SoundHost&) = delete;
    ~SoundHost();

    // Selects the device and starts the service; false with error set when the device cannot
    // be had (nothing is started then).
    bool Start(const HostSettings& settings, DoneHandler onDone, std::string& error);
    // Before Start: who hears of the device's buffers until Shutdown.
    void Listen(DeviceListener* listener) { listener_ = listener; }
    // Posts a request to "SoundPort"; delivered by the next slice. False with reason set,
    // and nothing posted, when the request cannot be sent: its alias gets no name (the name
    // service is full) or its block no far pointer (every selector is in use).
    bool Play(const SoundRequest& request, std::string& reason);
    void Stop(const std::string& alias);
    void StopAll();
    void SetActive(bool active);
    // Dispatches the window messages waiting (the device's finished buffers).
    // True when there was one.
    bool Pump();
    // Delivers what has been posted.
    void Slice();
    // Posts SOUND_TICK and delivers it with everything posted before it.
    void Tick();
    // Milliseconds since Start.
    uint32_t Now() const;
    // The clock the service reads (timeGetTime()) at at ms since Start.
    uint32_t Clock(uint32_t at) const { return startMs_ + at; }
    bool VirtualClock() const { return virtualClock_; }
    // Moves time on to at (ms since Start): the virtual clock steps; the real one is waited
    // for, pumping window messages meanwhile. With untilMessage the wait on the real clock
    // ends early, true, once a window message (the device giving a buffer back) has been
    // dispatched.
    bool WaitUntil(uint32_t at, bool untilMessage = false);
    // Buffers written to the device and not yet returned; underruns since Start.
    unsigned QueuedBuffers() const;
    unsigned long Underruns() const;
    // Bytes the device takes from its queue at a time (one SDL callback), 0 when it takes each
    // buffer whole.
    unsigned PullBytes() const;
    // Ends the service and the ports; the file device's WAVE file is complete afterwards.
    void Shutdown();

  private:
    static uint16_t OnMessage(Message* message);
    static void OnBuffer(UINT event, const PLATFORMWAVEBUFFER* buffer, void* context);
    void Post(Message& message);
    NameId Key(const char* name) const;
    // A far pointer to a path or a block, mapped once for every request that sends it; 0 when
    // no selector is free.
    uint32_t MapPath(const std::string& path);
    uint32_t MapBlock(const void* block, uint32_t size);
    // Frees the mappings of requests delivered since the last call.
    void UnmapDelivered();
    // The alias a SOUND_DONE's NAME stands for, whole: the name service gives back only the
    // first 127 bytes of a name.
    std::string AliasOf(NameId name) const;

    bool started_ = false;
    bool virtualClock_ = false;
    uint32_t startMs_ = 0;
    PortId soundPort_ = 0;
    PortId hostPort_ = 0;
    DoneHandler onDone_;
    DeviceListener* listener_ = nullptr;
    // Paths and blocks are mapped once each and freed at Shutdown, so the selectors in use
    // are bounded by the distinct sounds, not by the requests. A stream is mapped for its
    // request alone: the service takes a descriptor of its own from it as the request is
    // delivered, and each request's stream is a different one.
    std::unordered_map<std::string, uint32_t> paths_;
    std::unordered_map<const void*, std::pair<uint32_t, uint32_t>> blocks_;  // far, size
    std::vector<uint32_t> delivered_;  // streams' far pointers, freed after the next slice
    std::unordered_map<NameId, std::string> aliases_;  // of the requests posted
};

// The errno of the file device's first failed write, 0 while every write has succeeded (also
// for the other devices).
int WaveFileError();

// The names of --device that this build has, for help texts: "file, sdl, none".
std::string DeviceNames();

// Whether the platform was built with the wave backend of that name.
bool HasWaveBackend(const std::string& name);

// Whether the real device (the sdl backend) opens in the device format; the device is closed
// again at once.
bool AudioDeviceOpens();

}  // namespace orvane

#endif
