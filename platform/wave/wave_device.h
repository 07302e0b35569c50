// An open wave output device: what the core and the device's backend share.
#ifndef ORVANE_PLATFORM_WAVE_WAVE_DEVICE_H
#define ORVANE_PLATFORM_WAVE_WAVE_DEVICE_H

#include <cstddef>

#include "orvane/platform/waveout.h"
#include "orvane/platform/window.h"

namespace ovplatform {

struct WaveBackend;

// The queue of written buffers is linked through the headers' lpNext, so writing, playing and
// returning a buffer allocate nothing. The queue and headPlayed change only under the
// backend's device lock.
struct WaveDevice {
    HWAVEOUT handle = nullptr;
    HWND window = nullptr;  // gets the MM_WOM_ messages; null: nobody is told
    PCMWAVEFORMAT format{};
    const WaveBackend* backend = nullptr;
    WAVEHDR* head = nullptr;  // oldest buffer written and not yet returned
    WAVEHDR* tail = nullptr;
    DWORD headPlayed = 0;  // bytes of head played so far
};

// Links header at the queue's end and marks it queued. Under the device lock.
void AppendToQueue(WaveDevice& device, WAVEHDR* header);
// Returns the queue's head to its owner: unlinks it, marks it done and posts MM_WOM_DONE to the
// device's window. Under the device lock; does nothing when the queue is empty.
void ReturnHead(WaveDevice& device);
// Number of buffers in the queue. Under the device lock.
size_t QueueLength(const WaveDevice& device);

}  // namespace ovplatform

#endif
