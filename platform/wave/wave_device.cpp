// The written-buffer queue of an open device: append, return in order, count.
#include "wave/wave_device.h"

#include "wave/wave_tap.h"

namespace ovplatform {

void AppendToQueue(WaveDevice& device, WAVEHDR* header) {
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    header->lpNext = nullptr;
    if (device.tail == nullptr) {
        device.head = header;
    } else {
        device.tail->lpNext = header;
    }
    device.tail = header;
}

void ReturnHead(WaveDevice& device) {
    WAVEHDR* header = device.head;
    if (header == nullptr) {
        return;
    }
    device.head = header->lpNext;
    if (device.head == nullptr) {
        device.tail = nullptr;
    }
    TapReturned(device, *header, device.headPlayed);
    device.headPlayed = 0;
    header->lpNext = nullptr;
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    if (device.window != nullptr) {
        // A window destroyed meanwhile refuses the post; the buffer is returned all the same.
        PostMessage(device.window, MM_WOM_DONE, reinterpret_cast<WPARAM>(device.handle),
                    reinterpret_cast<LPARAM>(header));
    }
}

size_t QueueLength(const WaveDevice& device) {
    size_t length = 0;
    for (const WAVEHDR* header = device.head; header != nullptr; header = header->lpNext) {
        ++length;
    }
    return length;
}

}  // namespace ovplatform
