// PortSystem: attach, detach, send, post, time slices, initialise, close, locks.
#include "messenger/ports/port_system.h"

#include <new>

#include "orvane/platform/clock.h"

namespace zm {
namespace {

// Attaches handler to port in table, opening the port with a new list when it has none. False,
// nothing changed, when memory is missing or the table cannot hold another port.
bool AttachTo(PortTable& table, PortId port, PortHandler handler) {
    if (HandlerList* list = table.Find(port)) {
        return list->Add(handler);
    }
    std::unique_ptr<HandlerList> list(new (std::nothrow) HandlerList);
    if (list == nullptr || !list->Add(handler) || !table.Open(port, list.get())) {
        return false;
    }
    list.release();  // the table owns it now
    return true;
}

}  // namespace

PortSystem::~PortSystem() {
    deferred_.Clear();
    delayed_.Clear();
    table_.reset();
    ring_.reset();
    retired_.reset();
}

// ---- Ports ----------------------------------------------------------------------------------

uint16_t PortSystem::Attach(PortId port, PortHandler handler) {
    if (table_ == nullptr || handler == nullptr) {
        return 0;  // a null handler would open a port with nobody to call
    }
    if (port == 0) {
        return 1;  // 0 never names a port: nothing a send could reach
    }
    return AttachTo(*table_, port, handler) ? 1 : 0;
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
        deferred_.PushBack(list);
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
    const uint32_t given = message->time;
    if (delay != 0) {
        message->time = now + delay;
    }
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
    ReleaseRing(ring_);
}

void PortSystem::ReleaseRing(std::unique_ptr<PostRing>& ring) {
    if (ring != nullptr) {
        ring->GiveEntries(entries_);
        ring.reset();
    }
}

std::unique_ptr<PortTable> PortSystem::LockedTable() const {
    std::unique_ptr<PortTable> table(new (std::nothrow) PortTable(kTablePorts));
    if (table == nullptr || !table->valid()) {
        return nullptr;
    }
    for (const LockEntry& lock : locks_) {
        if (!lock.Free() && !AttachTo(*table, lock.port, lock.handler)) {
            return nullptr;
        }
    }
    return table;
}

uint16_t PortSystem::Initialize() {
    // Everything new is obtained first: a refusal leaves the old table and ring in use.
    std::unique_ptr<PortTable> table = LockedTable();
    std::unique_ptr<PostRing> ring(new (std::nothrow) PostRing);
    if (table == nullptr || ring == nullptr || !ring->TakeEntries(entries_)) {
        return 0;
    }
    DiscardTable();
    table_ = std::move(table);
    DiscardRing();
    ring_ = std::move(ring);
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
