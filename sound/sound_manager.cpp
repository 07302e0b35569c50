// SOUNDMANAGER: construction and destruction, the device, the tick and its fill cycle.
#include "sound_manager.h"

#include <cstring>
#include <new>

#include "orvane/platform/clock.h"
#include "orvane/platform/memory.h"

using ovaudio::WaveBuffer;

namespace {

// Every header goes to the device with the size of the record.
constexpr UINT kHeaderSize = sizeof(WAVEHDR);

PCMWAVEFORMAT PcmFormat(const ovaudio::DeviceFormat& format) {
    PCMWAVEFORMAT pcm{};
    pcm.wf.wFormatTag = WAVE_FORMAT_PCM;
    pcm.wf.nChannels = format.channels;
    pcm.wf.nSamplesPerSec = format.samplesPerSecond;
    pcm.wf.nBlockAlign = static_cast<WORD>(format.channels * format.bitsPerSample / 8);
    pcm.wf.nAvgBytesPerSec = format.samplesPerSecond * pcm.wf.nBlockAlign;
    pcm.wBitsPerSample = format.bitsPerSample;
    return pcm;
}

// The block at address, which GlobalLock gave, unlocked and freed.
void FreeGlobal(const void* address) {
    const HGLOBAL block = GlobalHandle(address);
    GlobalUnlock(block);
    GlobalFree(block);
}

}  // namespace

SOUNDMANAGER::SOUNDMANAGER(HWND window, const ovaudio::Configuration& config,
                           ovaudio::WritePacing& pacing)
    : window_(window), bufferSize_(static_cast<uint16_t>(config.bufferSize)), pacing_(pacing) {
    const auto wanted = static_cast<uint16_t>(config.buffers);
    bool built = true;
    for (uint16_t i = 0; i < wanted && built; ++i) {
        built = BuildBuffer(i);
    }
    fullyBuilt_ = built;
    if (fullyBuilt_) {
        OpenDevice();
    }
}

// Header, sample block and record of buffer index, entered in the table and appended to the
// FreeQueue; false, with nothing kept of this buffer, when memory runs out.
bool SOUNDMANAGER::BuildBuffer(uint16_t index) {
    const HGLOBAL headerBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kHeaderSize);
    auto* header = static_cast<WAVEHDR*>(GlobalLock(headerBlock));
    const HGLOBAL sampleBlock = GlobalAlloc(GMEM_MOVEABLE, bufferSize_);
    auto* samples = static_cast<char*>(GlobalLock(sampleBlock));
    auto* buffer =
        header != nullptr && samples != nullptr ? new (std::nothrow) WaveBuffer(header) : nullptr;
    if (buffer == nullptr) {
        GlobalFree(sampleBlock);
        GlobalFree(headerBlock);
        return false;
    }
    header->lpData = samples;
    header->dwBufferLength = bufferSize_;
    header->dwUser = index;
    bufferTable_[index] = buffer;
    bufferCount_ = static_cast<uint16_t>(index + 1);
    freeQueue_.Append(buffer);
    return true;
}

SOUNDMANAGER::~SOUNDMANAGER() {
    ReleaseDevice();
    // The channel table destroys the sounds with itself; destroy them before their buffers.
    soundChannels_.StopAll();
    for (uint16_t i = 0; i < bufferCount_; ++i) {
        FreeBuffer(i);
    }
}

void SOUNDMANAGER::FreeBuffer(uint16_t index) {
    WaveBuffer* buffer = bufferTable_[index];
    if (!freeQueue_.Remove(buffer) && !readyQueue_.Remove(buffer)) {
        playingQueue_.Remove(buffer);
    }
    FreeGlobal(buffer->samples());
    FreeGlobal(buffer->header());
    delete buffer;
    bufferTable_[index] = nullptr;
}

void SOUNDMANAGER::OpenDevice() {
    if (device_ != nullptr || waveOutGetNumDevs() == 0) {
        return;
    }
    const PCMWAVEFORMAT pcm = PcmFormat(format_);
    if (waveOutOpen(nullptr, WAVE_MAPPER, &pcm.wf, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR) {
        return;
    }
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &pcm.wf, reinterpret_cast<uintptr_t>(window_), 0,
                    CALLBACK_WINDOW) != MMSYSERR_NOERROR) {
        return;
    }
    device_ = device;
    for (uint16_t i = 0; i < bufferCount_; ++i) {
        waveOutPrepareHeader(device_, bufferTable_[i]->header(), kHeaderSize);
    }
}

void SOUNDMANAGER::ReleaseDevice() {
    if (device_ == nullptr) {
        return;
    }
    waveOutReset(device_);
    for (uint16_t i = 0; i < bufferCount_; ++i) {
        waveOutUnprepareHeader(device_, bufferTable_[i]->header(), kHeaderSize);
    }
    waveOutClose(device_);
    device_ = nullptr;
}

void SOUNDMANAGER::Tick() {
    if (ticking_) {
        return;
    }
    ticking_ = true;
    pacing_.ComputeOnce(bufferSize_, format_.samplesPerSecond);
    const uint32_t now = timeGetTime();
    if (pacing_.Due(now)) {
        WriteNext();
        pacing_.lastWrite = now;
    }
    FillCycle();
    ticking_ = false;
}

// The ReadyQueue's head to the device. A write the device refuses puts the buffer back at the
// head of the ReadyQueue, so a later tick writes it: no completion would ever free it.
void SOUNDMANAGER::WriteNext() {
    if (device_ == nullptr || readyQueue_.Empty()) {
        return;
    }
    WaveBuffer* buffer = readyQueue_.TakeHead();
    playingQueue_.Append(buffer);
    if (waveOutWrite(device_, buffer->header(), kHeaderSize) != MMSYSERR_NOERROR) {
        playingQueue_.Remove(buffer);
        readyQueue_.PushFront(buffer);
    }
}

// Fills the FreeQueue's head with the mix of every playing sound's next block, queues it to be
// written and reaps the sounds that ended. Nothing while the device is closed, no sound plays
// or no buffer is free.
void SOUNDMANAGER::FillCycle() {
    if (!ovaudio::FillCycleRuns(device_ != nullptr, soundChannels_.Occupied(),
                                !freeQueue_.Empty())) {
        return;
    }
    WaveBuffer* destination = freeQueue_.Head();
    const unsigned count = soundChannels_.NextBlocks(bufferSize_, mixInputs_);
    ovaudio::Mix(destination->samples(), count, mixInputs_, bufferSize_);
    freeQueue_.Remove(destination);
    readyQueue_.Append(destination);
    soundChannels_.ReapEnded();
}

// The header is known only by its address: a pointer that is not one of ours may point
// anywhere, so nothing is read through it before a buffer of the table is found to own it.
void SOUNDMANAGER::Completion(const WAVEHDR* header) {
    for (uint16_t i = 0; i < bufferCount_; ++i) {
        WaveBuffer* buffer = bufferTable_[i];
        if (buffer->header() == header) {
            if (playingQueue_.Remove(buffer)) {
                freeQueue_.Append(buffer);
            }
            return;
        }
    }
}

void SOUNDMANAGER::PreFill(ovaudio::SoundSource& source) {
    if (!ovaudio::PreFillRuns(device_ != nullptr, soundChannels_.Occupied())) {
        return;
    }
    for (WaveBuffer* buffer = readyQueue_.Head(); buffer != nullptr;
         buffer = ovaudio::BufferQueue::Next(buffer)) {
        const uint8_t* inputs[ovaudio::kMaxMixInputs] = {buffer->samples(),
                                                         source.NextBlock(bufferSize_)};
        ovaudio::Mix(buffer->samples(), 2, inputs, bufferSize_);  // in place
    }
}

void SOUNDMANAGER::StopAll() {
    if (device_ != nullptr) {
        waveOutReset(device_);
    }
    soundChannels_.StopAll();
}

void SOUNDMANAGER::CALLBACK(HWAVEOUT, UINT message, uintptr_t instance, uintptr_t param1,
                            uintptr_t) {
    if (message == WOM_DONE && instance != 0) {
        reinterpret_cast<SOUNDMANAGER*>(instance)->Completion(
            reinterpret_cast<const WAVEHDR*>(param1));
    }
}

void SOUNDMANAGER::DMACALLBACK(HWAVEOUT, UINT, uintptr_t, uintptr_t, uintptr_t) {}
