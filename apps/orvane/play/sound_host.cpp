// SoundHost: the host application's side of the sound service, call for call.
#include "play/sound_host.h"

#include <new>

#include "libraries/library_calls.h"
#include "orvane/platform/clock.h"
#include "orvane/platform/farptr.h"
#include "orvane/platform/waveout.h"
#include "orvane/platform/window.h"
#include "orvane/sound.h"
#include "orvane/zmpost.h"

namespace orvane {
namespace {

constexpr const char* kHostPortName = "OrvaneHostPort";
// The messenger's last NameId (it holds at most 65535 names) and the platform's number of far
// pointers (selectors 1 to 65535).
constexpr NameId kLastNameId = 0xFFFF;
constexpr size_t kFarPointers = 0xFFFF;

SoundHost* gHost = nullptr;  // the one running host, for its port handler

// The messenger refuses these calls only for want of memory: the port system's tables, a
// handler's place, a new name (the name service is far from full before the first request).
void Need(uint16_t result) {
    if (result == 0) {
        throw std::bad_alloc();
    }
}

// A NameId for a decimal text, the way the service takes its settings.
NameId NumberName(int value) {
    const NameId name = calls::Service().ZMNAMEGET(std::to_string(value).c_str());
    Need(name);
    return name;
}

}  // namespace

SoundHost::~SoundHost() {
    try {
        Shutdown();
    } catch (...) {  // the run is already ending by an exception; this one cannot be reported
    }
}

NameId SoundHost::Key(const char* name) const {
    return calls::Service().ZMNAMEGET(name);
}

bool SoundHost::Start(const HostSettings& settings, DoneHandler onDone, std::string& error) {
    const calls::ServiceCalls& lib = calls::Service();
    virtualClock_ = settings.virtualClock;
    if (virtualClock_) {
        lib.PlatformUseVirtualClock(0);
    }
    const char* option = settings.outPath.empty() ? nullptr : settings.outPath.c_str();
    if (lib.PlatformSelectWaveBackend(settings.device.c_str(), option) != MMSYSERR_NOERROR) {
        error = "the " + settings.device + " device cannot be used";
        return false;
    }
    Need(lib.OVPORTINITIALIZE());
    // From here Shutdown undoes the start, also one that fails on the way.
    started_ = true;
    gHost = this;
    onDone_ = std::move(onDone);
    soundPort_ = lib.ZMNAMEGET(SOUND_PORT_NAME);
    hostPort_ = lib.ZMNAMEGET(kHostPortName);
    Need(hostPort_);
    Need(lib.OVPORTATTACH(hostPort_, OnMessage));

    startMs_ = lib.timeGetTime();
    if (listener_ != nullptr) {
        lib.PlatformSetWaveTap(OnBuffer, this);
    }
    Message start;
    MessageInit(&start);
    MessageSetType(&start, SOUND_START);
    MessageSetShort(&start, Key(SOUND_FIELD_BUFFERS), NumberName(settings.buffers));
    MessageSetShort(&start, Key(SOUND_FIELD_BUFFERSIZE), NumberName(settings.bufferSize));
    lib.PM_MAIN(&start);  // the first message reaches the service directly; it attaches itself
    return true;
}

uint32_t SoundHost::MapPath(const std::string& path) {
    auto [entry, added] = paths_.try_emplace(path, 0);
    if (added) {
        // The key is the map's own copy, alive and in place until Shutdown.
        entry->second =
            calls::Service().MapLS(entry->first.c_str(), static_cast<uint32_t>(path.size() + 1));
    }
    if (entry->second == 0) {
        paths_.erase(entry);  // a later request may find a selector free
        return 0;
    }
    return entry->second;
}

uint32_t SoundHost::MapBlock(const void* block, uint32_t size) {
    const auto known = blocks_.find(block);
    if (known != blocks_.end() && known->second.second == size) {
        return known->second.first;
    }
    const uint32_t far = calls::Service().MapLS(block, size);
    if (far == 0) {
        return 0;
    }
    if (known != blocks_.end()) {
        calls::Service().UnMapLS(known->second.first);
    }
    blocks_[block] = {far, size};
    return far;
}

void SoundHost::UnmapDelivered() {
    for (uint32_t far : delivered_) {
        calls::Service().UnMapLS(far);
    }
    delivered_.clear();
}

bool SoundHost::Play(const SoundRequest& request, std::string& reason) {
    const NameId alias = calls::Service().ZMNAMEGET(request.alias.c_str());
    if (alias == 0) {
        // Ids are handed out from 1 up, so a full service has given out the last one; short
        // of that a refused name means its memory ran out, which ends the run like any other
        // exhausted memory.
        if (calls::Service().ZMNAMEGETSTRING(kLastNameId)[0] == '\0') {
            throw std::bad_alloc();
        }
        reason = "its alias gets no name: the name service holds as many names as it can";
        return false;
    }
    uint32_t far = 0;
    switch (request.from) {
        case SoundFrom::kFile:
            far = MapPath(*request.path);
            break;
        case SoundFrom::kMemory:
            far = MapBlock(request.memory.data(), static_cast<uint32_t>(request.memory.size()));
            break;
        case SoundFrom::kHandle:
            far = calls::Service().MapLS(request.stream, sizeof(std::FILE));
            if (far != 0) {
                delivered_.push_back(far);
            }
            break;
    }
    if (far == 0) {
        // The host maps every far pointer of the process; with fewer than all of them in use,
        // the mapping failed for want of memory.
        if (paths_.size() + blocks_.size() + delivered_.size() < kFarPointers) {
            throw std::bad_alloc();
        }
        reason = "no far pointer is free to send its sound with (every selector is in use)";
        return false;
    }
    aliases_[alias] = request.alias;
    Message play;
    MessageInit(&play);
    MessageSetType(&play, SOUND_PLAY);
    MessageSetLong(&play, Key(SOUND_FIELD_CHANNEL), request.pair);
    MessageSetLong(&play, Key(SOUND_FIELD_PRIORITY), request.priority);
    MessageSetShort(&play, Key(SOUND_FIELD_ALIAS), alias);
    MessageSetLong(&play, Key(SOUND_FIELD_LOOP), request.loop);
    MessageSetShort(&play, Key(SOUND_FIELD_PORT), hostPort_);
    switch (request.from) {
        case SoundFrom::kFile:
            MessageSetLong(&play, Key(SOUND_FIELD_FILENAME), static_cast<int32_t>(far));
            break;
        case SoundFrom::kMemory:
            MessageSetLong(&play, Key(SOUND_FIELD_MEMORY), static_cast<int32_t>(far));
            MessageSetLong(&play, Key(SOUND_FIELD_LENGTH), static_cast<int32_t>(request.length));
            break;
        case SoundFrom::kHandle:
            MessageSetLong(&play, Key(SOUND_FIELD_FILEHANDLE), static_cast<int32_t>(far));
            MessageSetLong(&play, Key(SOUND_FIELD_OFFSET), static_cast<int32_t>(request.offset));
            MessageSetLong(&play, Key(SOUND_FIELD_LENGTH), static_cast<int32_t>(request.length));
            break;
    }
    Post(play);
    return true;
}

void SoundHost::Stop(const std::string& alias) {
    if (calls::Service().ZMNAMEGET(alias.c_str()) == 0) {
        return;  // a name the name service could not hold was never sent with a sound
    }
    Message stop;
    MessageInit(&stop);
    MessageSetType(&stop, SOUND_STOP);
    MessageSetShort(&stop, Key(SOUND_FIELD_ALIAS), calls::Service().ZMNAMEGET(alias.c_str()));
    Post(stop);
}

void SoundHost::StopAll() {
    Message stop;
    MessageInit(&stop);
    MessageSetType(&stop, SOUND_STOPALL);
    Post(stop);
}

void SoundHost::SetActive(bool active) {
    Message message;
    MessageInit(&message);
    MessageSetType(&message, SOUND_SETACTIVE);
    MessageSetLong(&message, Key(SOUND_FIELD_ACTIVE), active ? 1 : 0);
    Post(message);
}

void SoundHost::Post(Message& message) {
    // The messenger refuses a post only when it has no memory for the copy.
    if (calls::Service().OVPORTPOST(soundPort_, &message, 0) == 0) {
        throw std::bad_alloc();
    }
}

bool SoundHost::Pump() {
    MSG msg;
    bool any = false;
    while (calls::Service().PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        calls::Service().DispatchMessage(&msg);
        if (msg.message == MM_WOM_DONE && listener_ != nullptr) {
            listener_->Returned();
        }
        any = true;
    }
    return any;
}

void SoundHost::Slice() {
    calls::Service().OVPORTTIMESLICE();
    UnmapDelivered();
}

void SoundHost::Tick() {
    Message tick;
    MessageInit(&tick);
    MessageSetType(&tick, SOUND_TICK);
    Post(tick);
    calls::Service().OVPORTTIMESLICE();
    UnmapDelivered();
}

uint32_t SoundHost::Now() const {
    return calls::Service().timeGetTime() - startMs_;
}

bool SoundHost::WaitUntil(uint32_t at, bool untilMessage) {
    if (virtualClock_) {
        calls::Service().PlatformSetClock(startMs_ + at);
        return false;
    }
    for (uint32_t now = Now(); now < at; now = Now()) {
        calls::Service().PlatformWaitMessage(at - now);
        if (Pump() && untilMessage) {
            return true;
        }
    }
    return false;
}

unsigned SoundHost::QueuedBuffers() const {
    return calls::Service().PlatformWaveQueuedBuffers();
}

unsigned SoundHost::PullBytes() const {
    return calls::Service().PlatformWavePullFrames();  // a frame of the device format is a byte
}

unsigned long SoundHost::Underruns() const {
    return calls::Service().PlatformWaveUnderruns();
}

uint16_t SoundHost::OnMessage(Message* message) {
    if (gHost == nullptr || MessageGetType(message) != SOUND_DONE || !gHost->onDone_) {
        return 1;
    }
    gHost->onDone_(
        gHost->AliasOf(MessageGetShort(message, calls::Service().ZMNAMEGET(SOUND_FIELD_NAME))));
    return 1;
}

void SoundHost::OnBuffer(UINT event, const PLATFORMWAVEBUFFER* buffer, void* context) {
    const auto* host = static_cast<const SoundHost*>(context);
    PLATFORMWAVEBUFFER ours = *buffer;
    ours.writtenAt -= host->startMs_;
    if (event == PLATFORM_WAVE_PLAYED) {
        ours.playedFrom -= host->startMs_;
        ours.playedTo -= host->startMs_;
        host->listener_->Played(ours);
    } else if (event == PLATFORM_WAVE_WRITTEN) {
        host->listener_->Written(ours);
    }
}

std::string SoundHost::AliasOf(NameId name) const {
    const auto known = aliases_.find(name);
    return known != aliases_.end() ? known->second : calls::Service().ZMNAMEGETSTRING(name);
}

void SoundHost::Shutdown() {
    if (!started_) {
        return;
    }
    started_ = false;
    const calls::ServiceCalls& lib = calls::Service();
    Message shutdown;
    MessageInit(&shutdown);
    MessageSetType(&shutdown, SOUND_SHUTDOWN);
    lib.OVPORTSEND(soundPort_, &shutdown);
    Pump();
    lib.OVPORTDETACH(hostPort_, OnMessage);
    lib.OVPORTCLOSE();
    lib.PlatformSelectWaveBackend("none", nullptr);  // completes the file device's WAVE file
    lib.PlatformSetWaveTap(nullptr, nullptr);
    UnmapDelivered();
    for (const auto& [path, far] : paths_) {
        lib.UnMapLS(far);
    }
    paths_.clear();
    for (const auto& [block, mapping] : blocks_) {
        lib.UnMapLS(mapping.first);
    }
    blocks_.clear();
    aliases_.clear();
    gHost = nullptr;
}

int WaveFileError() {
    return calls::Service().PlatformWaveFileError();
}

std::string DeviceNames() {
    std::string names;
    for (UINT i = 0; const char* name = calls::Service().PlatformWaveBackendName(i); ++i) {
        std::string shown = name;
        if (shown == "none" || shown == "capture") {
            continue;  // no device at all, and a device for tests: not for users
        }
        if (shown == kDryRunBackend) {
            shown = "none";  // a dry run
        }
        names += (names.empty() ? "" : ", ") + shown;
    }
    return names;
}

bool HasWaveBackend(const std::string& name) {
    for (UINT i = 0; const char* backend = calls::Service().PlatformWaveBackendName(i); ++i) {
        if (name == backend) {
            return true;
        }
    }
    return false;
}

bool AudioDeviceOpens() {
    const calls::ServiceCalls& lib = calls::Service();
    if (!HasWaveBackend("sdl") ||
        lib.PlatformSelectWaveBackend("sdl", nullptr) != MMSYSERR_NOERROR ||
        lib.waveOutGetNumDevs() == 0) {
        return false;
    }
    PCMWAVEFORMAT format{};
    format.wf.wFormatTag = WAVE_FORMAT_PCM;
    format.wf.nChannels = 1;
    format.wf.nSamplesPerSec = SOUND_SAMPLES_PER_SECOND;
    format.wf.nAvgBytesPerSec = SOUND_SAMPLES_PER_SECOND;
    format.wf.nBlockAlign = 1;
    format.wBitsPerSample = 8;
    HWAVEOUT device = nullptr;
    if (lib.waveOutOpen(&device, WAVE_MAPPER, &format.wf, 0, 0, CALLBACK_NULL) !=
        MMSYSERR_NOERROR) {
        lib.PlatformSelectWaveBackend("none", nullptr);
        return false;
    }
    lib.waveOutClose(device);
    return true;
}

}  // namespace orvane
