// BufferQueue: a singly linked queue of WaveBuffers that links records it does not own.
#ifndef ORVANE_SOUND_BUFFER_QUEUE_H
#define ORVANE_SOUND_BUFFER_QUEUE_H

#include <cstddef>

#include "wave_buffer.h"

namespace ovaudio {

// A record stands in at most one queue at a time; the caller keeps it so. Nothing here
// allocates or fails.
class BufferQueue {
  public:
    BufferQueue() = default;
    BufferQueue(const BufferQueue&) = delete;
    BufferQueue& operator=(const BufferQueue&) = delete;

    bool Empty() const { return head_ == nullptr; }
    WaveBuffer* Head() const { return head_; }
    static WaveBuffer* Next(const WaveBuffer* buffer) { return buffer->next_; }

    // Links buffer at the tail.
    void Append(WaveBuffer* buffer);
    // Links buffer at the head, so that it is the next one taken.
    void PushFront(WaveBuffer* buffer);
    // Unlinks buffer wherever it stands; false, nothing changed, when it is not in the queue.
    bool Remove(WaveBuffer* buffer);
    // Unlinks and gives the head; null when the queue is empty.
    WaveBuffer* TakeHead();
    bool Contains(const WaveBuffer* buffer) const;
    size_t Size() const;

  private:
    WaveBuffer* head_ = nullptr;
};

}  // namespace ovaudio

#endif
