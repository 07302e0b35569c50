// Posting: post, enqueue, due moves from the delayed queue, and the ring's replacement and
// discard. The slice, the sliver and the delivery are templates in posting.h.
#include "posting/posting.h"

#include <new>

namespace zm {

uint16_t Posting::Post(PortId port, Message* message, uint32_t delay) {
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

uint32_t Posting::TimeStamp(Message* message, uint32_t offset) {
    if (message == nullptr) {
        return 0;
    }
    message->time = timeGetTime() + offset;
    return message->time;
}

bool Posting::Enqueue(PortId port, const Message& message) {
    // Without a ring, or with a full one, a due message waits in the delayed queue.
    if (ring_ == nullptr || ring_->Full()) {
        return delayed_.InsertByTime(port, message);
    }
    ring_->Push(port, message);
    return true;
}

void Posting::MoveAllDueBy(uint32_t now) {
    // Unsigned comparison, the clock's wrap ignored as in Post().
    while (!delayed_.Empty() && ring_ != nullptr && delayed_.FirstDue() <= now && !ring_->Full()) {
        // Due and the ring has room: the entry itself enters the ring, stamped with the clock
        // read again, as a post with delay 0 would.
        PostedMessage* entry = delayed_.PopFirst();
        entry->message.time = timeGetTime();
        ring_->PushEntry(entry, entries_);
    }
}

// ---- The ring's replacement and discard --------------------------------------------------

bool Posting::NewRing() {
    // The new ring is obtained first: a refusal leaves the old one in use.
    std::unique_ptr<PostRing> ring(new (std::nothrow) PostRing);
    if (ring == nullptr || !ring->TakeEntries(entries_)) {
        return false;
    }
    DiscardRing();
    ring_ = std::move(ring);
    return true;
}

void Posting::DiscardRing() {
    ++ringGeneration_;
    if (ring_ != nullptr && ring_.get() == delivering_) {
        retired_ = std::move(ring_);
    }
    ReleaseRing(ring_);
}

void Posting::ReleaseRing(std::unique_ptr<PostRing>& ring) {
    if (ring != nullptr) {
        ring->GiveEntries(entries_);
        ring.reset();
    }
}

void Posting::Unaddress(PortId port) {
    if (ring_ != nullptr) {
        ring_->Unaddress(port);
    }
    delayed_.Unaddress(port);
}

}  // namespace zm
