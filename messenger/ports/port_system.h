// The port system: the operations behind the OVPORT... exports. Ports, lifecycle and locks over
// the port table and the lock table are its own (port_system.cpp); posting, the ring and the
// delayed queue are its Posting member's (messenger/posting/posting.h), which delivers through
// this class's Send.
#ifndef ORVANE_MESSENGER_PORTS_PORT_SYSTEM_H
#define ORVANE_MESSENGER_PORTS_PORT_SYSTEM_H

#include <cstdint>
#include <memory>

#include "lists/singly_linked_list.h"
#include "orvane/zmpost.h"
#include "ports/handler_list.h"
#include "ports/port_table.h"
#include "posting/posting.h"

namespace zm {

// Handler lists taken out of the table while a dispatch over them was running; released by a
// later time slice once no dispatch runs over them. The lists are their own nodes.
using DeferredReleaseList = SinglyLinkedList<HandlerList>;

// Lifecycle, in order:
//   1. Constructed at library load: no table, no ring, empty delayed and deferred lists,
//      cleared lock table. AttachLock/DetachLock and TimeStamp work from here on, Post
//      queues into the delayed queue; Attach, Detach and Send refuse, TimeSliver answers -1.
//   2. Initialize(): a new table with every locked attachment applied, and a new ring; the old
//      ones are discarded (a refusal keeps them).
//   3. In use: Attach/Detach/Send on the table; Post/TimeStamp/Full, TimeSlice/TimeSliver move
//      due messages into the ring and deliver them through Send.
//   4. Close(): table and ring discarded, back to step 1 (locks and delayed messages stay).
//   5. Destroyed at library unload: everything still held is released.
// Handlers run inside Send() and the time slices and may call every operation again,
// Initialize() and Close() included: a list or ring in use stays valid until its use ends.
class PortSystem {
  public:
    static constexpr uint16_t kTablePorts = 128;
    static constexpr uint16_t kLockEntries = 32;

    // portName is the NameId stamped as field PORTNAME into every delivered message.
    explicit PortSystem(NameId portName) : portName_(portName) {}
    // Releases everything still held: lists, table, ring, delayed messages.
    ~PortSystem();
    PortSystem(const PortSystem&) = delete;
    PortSystem& operator=(const PortSystem&) = delete;

    // ---- Ports (port_system.cpp)
    uint16_t Attach(PortId port, PortHandler handler);
    uint16_t Detach(PortId port, PortHandler handler);
    uint16_t Send(PortId port, Message* message);

    // ---- Posting (posting/posting.h); the slice and the sliver deliver through Send
    uint16_t Post(PortId port, Message* message, uint32_t delay) {
        return posting_.Post(port, message, delay);
    }
    uint32_t TimeStamp(Message* message, uint32_t offset) {
        return Posting::TimeStamp(message, offset);
    }
    uint16_t Full() const { return posting_.Full(); }
    // Defined in port_system.cpp, where Send is: a slice also releases one deferred list.
    void TimeSlice();
    int16_t TimeSliver();

    // ---- Lifecycle and locks (port_system.cpp)
    uint16_t Initialize();
    uint16_t Close();
    uint16_t AttachLock(PortId port, PortHandler handler);
    uint16_t DetachLock(PortId port, PortHandler handler);

  private:
    friend struct PortSystemProbe;  // tests read the internals through port_system_probe.h

    struct LockEntry {
        PortId port = 0;
        PortHandler handler = nullptr;
        bool Free() const { return port == 0 || handler == nullptr; }
    };

    // Releases list now, or defers it while a dispatch runs over it.
    void Release(HandlerList* list);
    // Empties and discards the port table, releasing (or deferring) its lists.
    void DiscardTable();
    // A new table sized for kTablePorts with every locked attachment applied; null when memory
    // for it is missing.
    std::unique_ptr<PortTable> LockedTable() const;
    // Releases the first deferred list that no dispatch runs over any more, or moves it to the
    // back: at most one a slice.
    void ReleaseOneDeferred();

    NameId portName_;
    std::unique_ptr<PortTable> table_;
    Posting posting_;
    DeferredReleaseList deferred_;
    LockEntry locks_[kLockEntries];
};

}  // namespace zm

#endif
