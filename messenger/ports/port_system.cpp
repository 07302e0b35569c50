// PortSystem: attach, detach, send, post, time slices, initialise, close, locks.
#include "messenger/ports/port_system.h"

#include "orvane/platform/clock.h"

namespace zm {

PortSystem::~PortSystem() {
    deferred_.Clear();
    delayed_.Clear();
    table_.reset();
    ring_.reset();
    retired_.reset();
}

// ---- Ports ----------------------------------------------------------------------------------

uint16_t PortSystem::Attach(PortId port, PortHandler handler) {
    if (table_ == nullptr) {
        return 0;
    }
    if (port == 0) {
        return 1;  // 0 never names a port: nothing a send could reach
    }
    HandlerList* list = table_->Open(port);
    return list != nullptr && list->Add(handler) ? 1 : 0;
}

uint16_t PortSystem::Detach(PortId port, PortHandler handler) {
    if (table_ == nullptr) {
        return 0;
    }
    HandlerList* list = table_->Find(port);
    if (list == nullptr) {
        return 1;
    }
    list->Remove(handler);
    if (list->count() > 0) {
        return 1;
    }
    // The port lost its last handler: its queued messages are dropped when their turn comes.
    if (ring_ != nullptr) {
        ring_->DropPort(port);
    }
    delayed_.DropPort(port);
    table_->Close(port);
    Release(list);
    return 1;
}

uint16_t PortSystem::Send(PortId port, Message* message) {
    if (table_ == nullptr || message == nullptr || port == 0) {
        return 0;
    }
    HandlerList* list = table_->Find(port);
    if (list == nullptr) {
        return 0;
    }
    message->time = timeGetTime();
    MessageSetShort(message, portName_, port);  // a full message is delivered without it
    list->Dispatch(message);
    return 1;
}

void PortSystem::Release(HandlerList* list) {
    if (list->depth() != 0) {
        deferred_.PushBack(new DeferredRelease(list));
    } else {
        delete list;
    }
}

// ---- Posting and time slicing -------------------------------------------------------------

uint16_t PortSystem::Post(PortId port, Message* message, uint32_t delay) {
    if (message == nullptr) {
        return 0;
    }
    const uint32_t now = timeGetTime();
    if (delay != 0) {
        message->time = now + delay;
    }
    if (message->time > now) {
        delayed_.InsertByTime(port, *message);
        return 1;
    }
    message->time = now;
    Enqueue(port, *message);
    return 1;
}

uint32_t PortSystem::TimeStamp(Message* message, uint32_t offset) {
    if (message == nullptr) {
        return 0;
    }
    message->time = timeGetTime() + offset;
    return message->time;
}

void PortSystem::Enqueue(PortId port, const Message& message) {
    // Without a ring, or with a full one, a due message waits in the delayed list.
    if (ring_ == nullptr || ring_->Full()) {
        delayed_.InsertByTime(port, message);
    } else {
        ring_->Push(port, message);
    }
}

bool PortSystem::MoveDue(uint32_t now) {
    const DelayedEntry* first = delayed_.Head();
    if (first == nullptr || ring_ == nullptr || first->message.time > now || ring_->Full()) {
        return false;
    }
    std::unique_ptr<DelayedEntry> entry(delayed_.PopFront());
    Post(entry->port, &entry->message, 0);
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
    PostEntry& entry = ring->Head();
    const uint32_t generation = ringGeneration_;
    if (entry.port != 0) {
        delivering_ = ring;
        Send(entry.port, &entry.message);
        delivering_ = nullptr;
    }
    if (generation != ringGeneration_) {
        retired_.reset();  // a handler discarded the ring; its messages are lost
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
    if (DeferredRelease* first = deferred_.PopFront()) {
        if (first->list->depth() != 0) {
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

// ---- Lifecycle and locks ------------------------------------------------------------------

void PortSystem::DiscardTable() {
    if (table_ != nullptr) {
        table_->TakeAll([this](HandlerList* list) { Release(list); });
        table_.reset();
    }
}

void PortSystem::DiscardRing() {
    ++ringGeneration_;
    if (ring_ != nullptr && ring_.get() == delivering_) {
        retired_ = std::move(ring_);
    }
    ring_.reset();
}

uint16_t PortSystem::Initialize() {
    DiscardTable();
    table_ = std::make_unique<PortTable>(kTablePorts);
    DiscardRing();
    ring_ = std::make_unique<PostRing>();
    for (const LockEntry& lock : locks_) {
        if (!lock.Free()) {
            Attach(lock.port, lock.handler);
        }
    }
    return 1;
}

uint16_t PortSystem::Close() {
    DiscardTable();
    DiscardRing();
    return 1;
}

uint16_t PortSystem::AttachLock(PortId port, PortHandler handler) {
    if (port == 0) {
        return 0;
    }
    for (LockEntry& lock : locks_) {
        if (lock.Free()) {
            lock = {port, handler};
            return 1;
        }
    }
    return 0;
}

uint16_t PortSystem::DetachLock(PortId port, PortHandler handler) {
    if (port == 0) {
        return 0;
    }
    for (LockEntry& lock : locks_) {
        if (lock.port == port && lock.handler == handler) {
            lock = {};
            return 1;
        }
    }
    return 0;
}

}  // namespace zm
