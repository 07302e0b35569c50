// HandlerList: attach order, gap closing and dispatch that survives detaches.
#include "messenger/ports/handler_list.h"

#include <algorithm>
#include <limits>
#include <new>

namespace zm {

bool HandlerList::Grow() {
    if (capacity_ > std::numeric_limits<uint16_t>::max() - kGrowth) {
        return false;
    }
    const uint16_t grown = static_cast<uint16_t>(capacity_ + kGrowth);
    auto* array = new (std::nothrow) PortHandler[grown]();
    if (array == nullptr) {
        return false;
    }
    std::copy(handlers_, handlers_ + capacity_, array);
    delete[] handlers_;
    handlers_ = array;
    capacity_ = grown;
    return true;
}

bool HandlerList::Add(PortHandler handler) {
    if (capacity_ == count_ && !Grow()) {
        return false;
    }
    if (std::find(handlers_, handlers_ + capacity_, handler) != handlers_ + capacity_) {
        return true;
    }
    *std::find(handlers_, handlers_ + capacity_, nullptr) = handler;
    ++count_;
    return true;
}

void HandlerList::Remove(PortHandler handler) {
    if (handler == nullptr) {
        return;
    }
    PortHandler* end = handlers_ + capacity_;
    PortHandler* hole = std::find(handlers_, end, handler);
    if (hole == end) {
        return;
    }
    const auto removed = static_cast<uint32_t>(hole - handlers_);
    *hole = nullptr;
    --count_;
    for (PortHandler* slot = hole + 1; slot != end; ++slot) {
        if (*slot != nullptr) {
            *hole = *slot;
            *slot = nullptr;
            ++hole;
        }
    }
    // Everything behind the removed slot moved down by one, the running dispatches with it.
    for (Cursor* cursor = cursors_; cursor != nullptr; cursor = cursor->outer) {
        if (removed < cursor->next) {
            --cursor->next;
        }
    }
}

void HandlerList::Dispatch(Message* message) {
    Cursor cursor{0, cursors_};
    cursors_ = &cursor;
    ++depth_;
    // count and the array are read again after every call: handlers may attach and detach.
    // Slots below count always hold a handler; the test only guards the call.
    while (cursor.next < count_) {
        PortHandler handler = handlers_[cursor.next++];
        if (handler != nullptr) [[likely]] {
            handler(message);
        }
    }
    --depth_;
    cursors_ = cursor.outer;
}

}  // namespace zm
