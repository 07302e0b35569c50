// BufferQueue: appending walks to the tail; queues are a handful of records long.
#include "buffer_queue.h"

namespace ovaudio {

// Threads a queue through the records' own next_ links and stores only the head, so a record must
// be unlinked before it is added again, as adding overwrites its link.
void BufferQueue::Append(WaveBuffer* buffer) {
    buffer->next_ = nullptr;
    WaveBuffer** link = &head_;
    while (*link != nullptr) {
        link = &(*link)->next_;
    }
    *link = buffer;
}

void BufferQueue::PushFront(WaveBuffer* buffer) {
    buffer->next_ = head_;
    head_ = buffer;
}

// Walks the links rather than the records, so removing the head needs no special case: link then
// points at head_ itself.
bool BufferQueue::Remove(WaveBuffer* buffer) {
    for (WaveBuffer** link = &head_; *link != nullptr; link = &(*link)->next_) {
        if (*link == buffer) {
            *link = buffer->next_;
            // Cleared only after the predecessor has taken over the link, or the rest of the queue
            // would be lost.
            buffer->next_ = nullptr;
            return true;
        }
    }
    return false;
}

WaveBuffer* BufferQueue::TakeHead() {
    WaveBuffer* buffer = head_;
    if (buffer != nullptr) {
        Remove(buffer);
    }
    return buffer;
}

bool BufferQueue::Contains(const WaveBuffer* buffer) const {
    for (const WaveBuffer* b = head_; b != nullptr; b = b->next_) {
        if (b == buffer) {
            return true;
        }
    }
    return false;
}

size_t BufferQueue::Size() const {
    size_t size = 0;
    for (const WaveBuffer* b = head_; b != nullptr; b = b->next_) {
        ++size;
    }
    return size;
}

}  // namespace ovaudio
