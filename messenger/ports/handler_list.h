// The handlers of one port, in the order of attachment, and dispatch over them.
#ifndef ORVANE_MESSENGER_PORTS_HANDLER_LIST_H
#define ORVANE_MESSENGER_PORTS_HANDLER_LIST_H

#include <cstdint>

#include "messenger/lists/singly_linked_list.h"
#include "orvane/zmpost.h"

namespace zm {

// Handlers fill slots 0 .. count - 1 in attachment order; no handler occurs twice. The array
// grows by `growth` slots when full and never shrinks.
//
// A dispatch calls slot after slot up to the current count, so handlers attached meanwhile
// are reached. Removal closes the gap at once; every running dispatch over the list keeps a
// cursor that removal moves back, so no still-attached handler is skipped or called twice.
//
// A list is also the node of the deferred-release list, so deferring it allocates nothing.
class HandlerList : public ListNode {
  public:
    static constexpr uint16_t kGrowth = 5;

    HandlerList() = default;
    ~HandlerList() override { delete[] handlers_; }
    HandlerList(const HandlerList&) = delete;
    HandlerList& operator=(const HandlerList&) = delete;

    // Adds handler behind the others; false, list unchanged, when the array cannot grow any
    // further (16-bit capacity, or no memory). Adding a handler that is present changes nothing and
    // gives true.
    bool Add(PortHandler handler);
    // Removes handler and closes the gap; nothing happens when it is absent.
    void Remove(PortHandler handler);
    // Calls every handler with message; depth counts the dispatches in progress.
    void Dispatch(Message* message);

    uint16_t count() const { return count_; }
    uint16_t capacity() const { return capacity_; }
    uint16_t depth() const { return depth_; }
    PortHandler at(uint16_t slot) const { return handlers_[slot]; }

  private:
    // One running dispatch: the slot it calls next, and the dispatch it is nested in.
    struct Cursor {
        uint32_t next;
        Cursor* outer;
    };

    bool Grow();

    uint16_t capacity_ = 0;
    uint16_t count_ = 0;
    PortHandler* handlers_ = nullptr;
    uint16_t depth_ = 0;
    Cursor* cursors_ = nullptr;  // innermost running dispatch first
};

}  // namespace zm

#endif
