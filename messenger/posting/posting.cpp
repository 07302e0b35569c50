// PortSystem's posting: post, enqueue, due moves from the delayed queue, time slice, sliver,
// delivery from the ring, and the ring's discard. Ports, lifecycle and locks are in
// messenger/ports/port_system.cpp.
#include "orvane/platform/clock.h"
#include "ports/port_system.h"

namespace zm {

uint16_t PortSystem::Post(PortId port, Message* message, uint32_t delay) {
    if (message == nullptr) {
        return 0;
    }
    const uint32_t now = timeGetTime();
    const uint32_t given = message->time;
    if (delay != 0) {
        message->time = now + delay;
    }
    // Times compare as plain unsigned numbers, ignoring the clock's wrap after 2^32 ms (about
    // 49.7 days): a message due just before a wrap waits until the clock reaches its time again.
    if (message->time <= now) {
        message->time = now;
    }
    const bool queued =
        message->time > now ? delayed_.InsertByTime(port, *message) : Enqueue(port, *message);
    if (!queued) {
        message->time = given;  // refused: the caller's record stays as it was
        return 0;
    }
    return 1;
}

uint32_t PortSystem::TimeStamp(Message* message, uint32_t offset) {
    if (message == nullptr) {
        return 0;
    }
    message->time = timeGetTime() + offset;
    return message->time;
}

bool PortSystem::Enqueue(PortId port, const Message& message) {
    // Without a ring, or with a full one, a due message waits in the delayed queue.
    if (ring_ == nullptr || ring_->Full()) {
        return delayed_.InsertByTime(port, message);
    }
    ring_->Push(port, message);
    return true;
}

bool PortSystem::MoveDue(uint32_t now) {
    // Unsigned comparison, the clock's wrap ignored as in Post().
    if (delayed_.Empty() || ring_ == nullptr || delayed_.FirstDue() > now || ring_->Full()) {
        return false;
    }
    // Due and the ring has room: the entry itself enters the ring, stamped with the clock read
    // again, as a post with delay 0 would.
    PostedMessage* entry = delayed_.PopFirst();
    entry->message.time = timeGetTime();
    ring_->PushEntry(entry, entries_);
    return true;
}

void PortSystem::MoveAllDue() {
    // The clock is read only when something waits: its value decides nothing else.
    if (delayed_.Empty()) {
        return;
    }
    const uint32_t now = timeGetTime();
    while (MoveDue(now)) {
    }
}

bool PortSystem::DeliverOne() {
    PostRing* ring = ring_.get();
    if (ring == nullptr || ring->Empty() || delivering_ != nullptr) {
        return false;
    }
    // The handlers work on the ring's copy, which stays in its slot, counted, while they run.
    PostedMessage& entry = ring->Head();
    const uint32_t generation = ringGeneration_;
    if (entry.port != 0) {
        delivering_ = ring;
        Send(entry.port, &entry.message);
        delivering_ = nullptr;
    }
    if (generation != ringGeneration_) {
        ReleaseRing(retired_);  // a handler discarded the ring; its messages are lost
    } else {
        ring->Pop();
    }
    return true;
}

void PortSystem::TimeSlice() {
    if (++sliceNesting_ != 1) {
        --sliceNesting_;
        return;
    }
    MoveAllDue();
    if (ring_ != nullptr) {
        // Only what is in the ring now: messages posted by handlers wait for the next slice.
        const uint32_t generation = ringGeneration_;
        for (uint16_t n = ring_->count(); n > 0 && generation == ringGeneration_; --n) {
            if (!DeliverOne()) {
                break;
            }
        }
    }
    // At most one deferred list a slice: the slice's cost stays bounded by the messages it
    // delivers, and a list still in use goes to the back to be tried by a later slice.
    if (HandlerList* first = deferred_.PopFront()) {
        if (first->depth() != 0) {
            deferred_.PushBack(first);
        } else {
            delete first;
        }
    }
    --sliceNesting_;
}

int16_t PortSystem::TimeSliver() {
    MoveAllDue();
    if (ring_ == nullptr) {
        return -1;
    }
    return DeliverOne() ? 1 : 0;
}

// ---- The ring's discard ----------------------------------------------------------------------

void PortSystem::DiscardRing() {
    ++ringGeneration_;
    if (ring_ != nullptr && ring_.get() == delivering_) {
        retired_ = std::move(ring_);
    }
    ReleaseRing(ring_);
}

void PortSystem::ReleaseRing(std::unique_ptr<PostRing>& ring) {
    if (ring != nullptr) {
        ring->GiveEntries(entries_);
        ring.reset();
    }
}

}  // namespace zm
