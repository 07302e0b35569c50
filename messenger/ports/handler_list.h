// The handlers of one port, in the order of attachment, and dispatch over them.
#ifndef ORVANE_MESSENGER_PORTS_HANDLER_LIST_H
#define ORVANE_MESSENGER_PORTS_HANDLER_LIST_H

#include <cstdint>

#include "messenger/lists/singly_linked_list.h"
#include "orvane/zmpost.h"

namespace zm {

// Handlers sit in slots 0 .. end - 1 in attachment order, no handler twice; a detached
// handler leaves a hole (null) behind. The array doubles when full (5, 10, 20, ... slots) and
// never shrinks. Lists longer than kIndexFrom also keep an index from handler to slot, so
// attach and detach cost the same at any length.
//
// A dispatch calls slot after slot up to the current end, so handlers attached meanwhile are
// reached and detached ones are skipped; nothing moves while a dispatch runs, so every handler
// still attached at its turn is called exactly once. The holes are closed (compaction) only
// while no dispatch runs over the list, once they outnumber the handlers or the array is full.
//
// A list is also the node of the deferred-release list, so deferring it allocates nothing.
class HandlerList : public ListNode {
  public:
    static constexpr uint16_t kFirstCapacity = 5;
    static constexpr uint16_t kIndexFrom = 16;  // a scan of up to 16 slots beats hashing

    HandlerList() = default;
    ~HandlerList() override;
    HandlerList(const HandlerList&) = delete;
    HandlerList& operator=(const HandlerList&) = delete;

    // Adds handler behind the others; false, list unchanged, when the array cannot grow any
    // further (16-bit capacity, or no memory). Adding a handler that is present changes
    // nothing and gives true.
    bool Add(PortHandler handler);
    // Removes handler; nothing happens when it is absent. Cannot fail.
    void Remove(PortHandler handler);
    // Calls every handler with message; depth counts the dispatches in progress.
    void Dispatch(Message* message);

    uint16_t count() const { return count_; }
    uint16_t capacity() const { return capacity_; }
    uint16_t depth() const { return depth_; }

  private:
    static constexpr uint32_t kNoSlot = UINT32_MAX;

    // One entry of the index: a handler and its slot; a null handler marks an empty entry.
    struct IndexEntry {
        PortHandler handler;
        uint32_t slot;
    };

    uint32_t SlotOf(PortHandler handler) const;
    // Makes room for one more handler: compacts, or grows the array and the index. False,
    // nothing changed that a caller could see, when memory or the 16-bit capacity runs out.
    bool Reserve();
    bool Grow();
    bool GrowIndex();
    // Closes the holes; only while no dispatch runs. Cannot fail.
    void Compact();
    bool WantsCompaction() const { return end_ - count_ > count_; }

    uint32_t Home(PortHandler handler) const;
    void IndexInsert(PortHandler handler, uint32_t slot);
    void IndexErase(PortHandler handler);
    void RebuildIndex();

    PortHandler* handlers_ = nullptr;
    uint16_t capacity_ = 0;
    uint16_t end_ = 0;    // slots in use, holes included
    uint16_t count_ = 0;  // handlers
    uint16_t depth_ = 0;
    IndexEntry* index_ = nullptr;  // null while the list is short
    uint32_t indexMask_ = 0;
    uint32_t indexShift_ = 0;
};

}  // namespace zm

#endif
