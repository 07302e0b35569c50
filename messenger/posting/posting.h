// Posting: the post ring, the delayed queue, their entry pool, the time slice and sliver, and
// the ring kept while a delivery from it runs.
#ifndef ORVANE_MESSENGER_POSTING_POSTING_H
#define ORVANE_MESSENGER_POSTING_POSTING_H

#include <cstdint>
#include <memory>

#include "orvane/message.h"
#include "orvane/platform/clock.h"
#include "posting/delayed_queue.h"
#include "posting/entry_pool.h"
#include "posting/post_ring.h"

namespace zm {

// What a due message is handed to: target.Send(port, message) delivers it to the port's
// handlers, which may call back into the posting (and into the target) while it runs.
template <class Target>
concept DeliveryTarget = requires(Target& target, PortId port, Message* message) {
    target.Send(port, message);
};

// Posting knows nothing of ports: a due message leaves it through one call,
// target.Send(port, message), on the target that the slice or sliver is given. The port system
// holds its Posting as a member and passes itself (posting_.TimeSlice(*this)). The slice and
// the sliver are templates over the target, defined below and instantiated in port_system.cpp
// beside Send, so the hand-off is a direct member call that the compiler may inline: no
// virtual call, no function pointer, no stored pointer to the ports. (Posting as a class
// template would put all of it in this header; a stored target or a callback would be one
// more load and an indirect call for every message.)
//
// Lifecycle, in order:
//   1. Constructed with no ring and an empty delayed queue: Post queues into the delayed queue,
//      TimeSlice delivers nothing, TimeSliver answers -1.
//   2. NewRing(): a new ring; the old one is discarded (a refusal keeps it).
//   3. In use: Post/TimeStamp/Full; TimeSlice/TimeSliver move due messages into the ring and
//      deliver them.
//   4. DiscardRing(): back to step 1, the delayed messages kept.
//   5. Destroyed: everything still held is released (the pool, destroyed last, frees every
//      entry).
// Handlers run inside the delivery and may call every operation again, NewRing() and
// DiscardRing() included: a ring being delivered from stays valid until its delivery ends.
class Posting {
  public:
    Posting() = default;
    Posting(const Posting&) = delete;
    Posting& operator=(const Posting&) = delete;

    // Queues a copy of message for port, due after delay ms (0: due now, or at message->time
    // when that lies ahead): into the ring when it is due and the ring has room, otherwise
    // into the delayed queue. 0, the caller's record unchanged, for a null message or when
    // memory for the copy is missing; 1 otherwise.
    uint16_t Post(PortId port, Message* message, uint32_t delay);
    // Sets message->time to now + offset and returns it; 0 for a null message.
    static uint32_t TimeStamp(Message* message, uint32_t offset);
    uint16_t Full() const { return ring_ != nullptr && ring_->Full() ? 1 : 0; }

    // Moves the due messages into the ring and delivers what the ring holds then, oldest
    // first; messages posted meanwhile wait for the next slice. False, nothing done, when
    // called from inside a slice.
    template <DeliveryTarget Target>
    bool TimeSlice(Target& target);
    // Moves the due messages into the ring and delivers its head: 1 when one was delivered
    // (or dropped), 0 when there was none or a delivery is running, -1 without a ring.
    template <DeliveryTarget Target>
    int16_t TimeSliver(Target& target);

    // A new, empty ring in place of the current one, which is discarded with its messages.
    // False, the current ring kept, when memory is missing.
    bool NewRing();
    // Discards the ring with its messages; one being delivered from is kept until that delivery
    // ends. The delayed queue stays.
    void DiscardRing();
    // Readdresses every queued message for port to no port: it is dropped when its turn comes.
    void Unaddress(PortId port);

  private:
    friend struct PostingProbe;  // tests read the internals through posting_probe.h

    // False, nothing queued, when the message has to wait and no memory is left for its copy.
    bool Enqueue(PortId port, const Message& message);
    // Reads the clock once and moves every delayed message due by then, ring room allowing.
    // The clock is read only when something waits: its value decides nothing else.
    void MoveAllDue() {
        if (!delayed_.Empty()) {
            MoveAllDueBy(timeGetTime());
        }
    }
    void MoveAllDueBy(uint32_t now);
    // Delivers (or drops) the message at the ring's head; false when there is none, or while
    // another delivery from the ring is running.
    template <DeliveryTarget Target>
    bool DeliverOne(Target& target);
    // Gives ring's entries back to the pool and destroys it; nothing happens for none.
    void ReleaseRing(std::unique_ptr<PostRing>& ring);

    // The entries of the ring and the delayed queue; declared first, so destroyed last.
    EntryPool entries_;
    std::unique_ptr<PostRing> ring_;
    // The ring whose head is being delivered, and a discarded ring kept until that ends.
    PostRing* delivering_ = nullptr;
    std::unique_ptr<PostRing> retired_;
    uint32_t ringGeneration_ = 0;  // changes whenever the ring is discarded
    DelayedQueue delayed_{entries_};
    bool slicing_ = false;  // a slice runs: one called from its handlers does nothing
};

// ---- Delivery ---------------------------------------------------------------------------------

template <DeliveryTarget Target>
bool Posting::DeliverOne(Target& target) {
    PostRing* ring = ring_.get();
    if (ring == nullptr || ring->Empty() || delivering_ != nullptr) {
        return false;
    }
    // The handlers work on the ring's copy, which stays in its slot, counted, while they run.
    PostedMessage& entry = ring->Head();
    const uint32_t generation = ringGeneration_;
    if (entry.port != 0) {
        delivering_ = ring;
        target.Send(entry.port, &entry.message);
        delivering_ = nullptr;
    }
    if (generation != ringGeneration_) {
        ReleaseRing(retired_);  // a handler discarded the ring; its messages are lost
    } else {
        ring->Pop();
    }
    return true;
}

template <DeliveryTarget Target>
bool Posting::TimeSlice(Target& target) {
    if (slicing_) {
        return false;
    }
    slicing_ = true;
    MoveAllDue();
    if (ring_ != nullptr) {
        // Only what is in the ring now: messages posted by handlers wait for the next slice.
        const uint32_t generation = ringGeneration_;
        for (uint16_t n = ring_->count(); n > 0 && generation == ringGeneration_; --n) {
            if (!DeliverOne(target)) {
                break;
            }
        }
    }
    slicing_ = false;
    return true;
}

template <DeliveryTarget Target>
int16_t Posting::TimeSliver(Target& target) {
    MoveAllDue();
    if (ring_ == nullptr) {
        return -1;
    }
    return DeliverOne(target) ? 1 : 0;
}

}  // namespace zm

#endif
