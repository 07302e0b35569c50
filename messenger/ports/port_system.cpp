// PortSystem: attach, detach, send, the slice's delivery through Send and its deferred release,
// initialise, close, locks.
#include "ports/port_system.h"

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
    table_.reset();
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
    posting_.Unaddress(port);
    table_->TakeOut(port);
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

// ---- Time slices ----------------------------------------------------------------------------

void PortSystem::TimeSlice() {
    if (posting_.TimeSlice(*this)) {  // false from inside a slice: nothing is released either
        ReleaseOneDeferred();
    }
}

int16_t PortSystem::TimeSliver() {
    return posting_.TimeSliver(*this);
}

void PortSystem::ReleaseOneDeferred() {
    // At most one deferred list a slice: the slice's cost stays bounded by the messages it
    // delivers, and a list still in use goes to the back to be tried by a later slice.
    if (HandlerList* first = deferred_.PopFront()) {
        if (first->depth() != 0) {
            deferred_.PushBack(first);
        } else {
            delete first;
        }
    }
}

// ---- Lifecycle and locks ------------------------------------------------------------------

void PortSystem::DiscardTable() {
    if (table_ != nullptr) {
        table_->TakeAll([this](HandlerList* list) { Release(list); });
        table_.reset();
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
    if (table == nullptr || !posting_.NewRing()) {
        return 0;
    }
    DiscardTable();
    table_ = std::move(table);
    return 1;
}

uint16_t PortSystem::Close() {
    DiscardTable();
    posting_.DiscardRing();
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
