// The post ring: 32 slots of messages that are due for delivery.
#ifndef ORVANE_MESSENGER_POSTING_POST_RING_H
#define ORVANE_MESSENGER_POSTING_POST_RING_H

#include <cstdint>

#include "messenger/posting/entry_pool.h"
#include "orvane/message.h"

namespace zm {

// Copies a whole message into dst. Out of line, with a size it cannot see, so that the copy is
// the C library's vector copy: GCC expands a 392-byte assignment inline as `rep movsq`, which
// takes about twice as long, and every posted message is copied once. Cannot fail.
void CopyMessage(Message* dst, const Message* src);

// A fixed ring of 32 slots, each holding one entry taken from the pool when the ring is made,
// so writing and taking allocate nothing. A message due from the delayed queue enters by its
// entry, which takes the slot's place; the slot's spare entry goes to the pool.
class PostRing {
  public:
    static constexpr uint16_t kSlots = 32;

    // Takes the ring's 32 entries from pool; false, nothing taken, when the pool cannot supply
    // them.
    bool TakeEntries(EntryPool& pool) {
        if (!pool.Reserve(kSlots)) {
            return false;
        }
        for (PostedMessage*& slot : slots_) {
            slot = pool.Take();
        }
        return true;
    }
    // Gives the ring's entries back to pool, with the messages still in them.
    void GiveEntries(EntryPool& pool) {
        for (PostedMessage*& slot : slots_) {
            pool.Give(slot);
            slot = nullptr;
        }
    }

    bool Full() const { return count_ == kSlots; }
    bool Empty() const { return count_ == 0; }
    uint16_t count() const { return count_; }

    // Copies message into the tail slot. The caller checks Full() first.
    void Push(PortId port, const Message& message) {
        PostedMessage& entry = *slots_[tail_];
        entry.port = port;
        CopyMessage(&entry.message, &message);
        tail_ = Advance(tail_);
        ++count_;
    }
    // Puts entry, a filled one from the pool, into the tail slot; the slot's spare entry goes
    // to pool. The caller checks Full() first.
    void PushEntry(PostedMessage* entry, EntryPool& pool) {
        pool.Give(slots_[tail_]);
        slots_[tail_] = entry;
        tail_ = Advance(tail_);
        ++count_;
    }
    // The entry at head; it stays in its slot, counted, until Pop(). Ring must not be empty.
    PostedMessage& Head() { return *slots_[head_]; }
    void Pop() {
        head_ = Advance(head_);
        --count_;
    }
    // Readdresses every queued message for port to no port.
    void DropPort(PortId port) {
        for (uint16_t i = 0, slot = head_; i < count_; ++i, slot = Advance(slot)) {
            if (slots_[slot]->port == port) {
                slots_[slot]->port = 0;
            }
        }
    }

  private:
    static uint16_t Advance(uint16_t slot) { return (slot + 1) & (kSlots - 1); }

    uint16_t tail_ = 0;
    uint16_t head_ = 0;
    uint16_t count_ = 0;
    PostedMessage* slots_[kSlots] = {};
};

}  // namespace zm

#endif
