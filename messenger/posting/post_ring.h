// The post ring: 32 preallocated message copies that are due for delivery.
#ifndef ORVANE_MESSENGER_POSTING_POST_RING_H
#define ORVANE_MESSENGER_POSTING_POST_RING_H

#include <cstdint>

#include "orvane/message.h"

namespace zm {

// Copies a whole message into dst. Out of line, with a size it cannot see, so that the copy is
// the C library's vector copy: GCC expands a 392-byte assignment inline as `rep movsq`, which
// takes about twice as long, and every posted message is copied once. Cannot fail.
void CopyMessage(Message* dst, const Message* src);

// One ring slot: the destination (0 = addressed to no port, dropped when its turn comes) and a
// complete copy of the message.
struct PostEntry {
    PortId port;
    Message message;
};

// A fixed ring of 32 entries allocated once; writing and taking allocate nothing.
class PostRing {
  public:
    static constexpr uint16_t kSlots = 32;

    bool Full() const { return count_ == kSlots; }
    bool Empty() const { return count_ == 0; }
    uint16_t count() const { return count_; }

    // Copies message into the tail slot. The caller checks Full() first.
    void Push(PortId port, const Message& message) {
        PostEntry& entry = entries_[tail_];
        entry.port = port;
        CopyMessage(&entry.message, &message);
        tail_ = Advance(tail_);
        ++count_;
    }
    // The entry at head; it stays in its slot, counted, until Pop(). Ring must not be empty.
    PostEntry& Head() { return entries_[head_]; }
    void Pop() {
        head_ = Advance(head_);
        --count_;
    }
    // Readdresses every queued message for port to no port.
    void DropPort(PortId port) {
        for (uint16_t i = 0, slot = head_; i < count_; ++i, slot = Advance(slot)) {
            if (entries_[slot].port == port) {
                entries_[slot].port = 0;
            }
        }
    }

  private:
    static uint16_t Advance(uint16_t slot) { return (slot + 1) & (kSlots - 1); }

    uint16_t tail_ = 0;
    uint16_t head_ = 0;
    uint16_t count_ = 0;
    PostEntry entries_[kSlots];
};

}  // namespace zm

#endif
