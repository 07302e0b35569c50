// WaveSource: placeholder until the RIFF reading lands; plays silence and ends.
#include "sound/wave_source.h"

#include <cstring>

namespace ovaudio {

WaveSource::WaveSource(const DeviceFormat& device, uint16_t blockSize, NameId nameKey)
    : device_(device), blockSize_(blockSize), nameKey_(nameKey) {
    bufferHandle_ = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, kReadAheadBlocks * blockSize);
    buffer_ = static_cast<uint8_t*>(LocalLock(bufferHandle_));
    readPointer_ = buffer_;
}

WaveSource::~WaveSource() {
    if (file_ != nullptr) {
        mmioClose(file_, 0);
    }
    if (bufferHandle_ != nullptr) {
        LocalUnlock(bufferHandle_);
        LocalFree(bufferHandle_);
    }
}

void WaveSource::OpenFile(const char*) {}
void WaveSource::OpenMemory(const void*, uint32_t) {}
void WaveSource::OpenHandle(HFILE handle, uint32_t) {
    _lclose(handle);
}

void WaveSource::SetRequest(NameId alias, PortId port, int16_t loop) {
    alias_ = alias;
    port_ = port;
    loop_ = loop;
}

int32_t WaveSource::Remaining() {
    return static_cast<int32_t>(length_ - position_);
}

uint16_t WaveSource::IsPlayable() {
    return buffer_ != nullptr ? 1 : 0;
}

const uint8_t* WaveSource::NextBlock(uint16_t len) {
    std::memset(buffer_, kSilence, len);
    return buffer_;
}

void WaveSource::Refill() {}
void WaveSource::PostDone() {}

}  // namespace ovaudio
