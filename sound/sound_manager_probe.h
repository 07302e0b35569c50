// Test access to SOUNDMANAGER's queues, buffers and device. Only tests include this; what the
// service calls is sound_manager.h.
#ifndef ORVANE_SOUND_SOUND_MANAGER_PROBE_H
#define ORVANE_SOUND_SOUND_MANAGER_PROBE_H

#include <cstddef>

#include "sound_manager.h"

namespace ovaudio {

struct SoundManagerProbe {
    static const BufferQueue& FreeQueue(const SOUNDMANAGER& m) { return m.freeQueue_; }
    static const BufferQueue& ReadyQueue(const SOUNDMANAGER& m) { return m.readyQueue_; }
    static const BufferQueue& PlayingQueue(const SOUNDMANAGER& m) { return m.playingQueue_; }
    // The buffer built at index (0 to BufferCount() - 1, unchecked).
    static WaveBuffer* Buffer(const SOUNDMANAGER& m, size_t index) { return m.bufferTable_[index]; }
    static HWAVEOUT Device(const SOUNDMANAGER& m) { return m.device_; }
};

}  // namespace ovaudio

#endif
