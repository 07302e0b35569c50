// DelayedList: insertion by due time with its two tie rules.
#include "messenger/posting/delayed_list.h"

#include <new>

namespace zm {

// Keeps waiting copies sorted by scanning from the head on each insertion; dropping a port
// rewrites entries in place, so their order and due times stay.
bool DelayedList::InsertByTime(PortId port, const Message& message) {
    auto* entry = new (std::nothrow) DelayedEntry(port, message);
    if (entry == nullptr) {
        return false;
    }
    const uint32_t due = message.time;
    DelayedEntry* first = Head();
    if (first == nullptr || first->message.time > due) {
        InsertAfter(nullptr, entry);
        return true;
    }
    DelayedEntry* before = first;
    // The strict < stops ahead of equal times: into 10, 20, 20 a new 20 lands right after the 10,
    // and so does a new 10, since the walk starts behind the first entry.
    for (DelayedEntry* next = Next(before); next != nullptr && next->message.time < due;
         next = Next(next)) {
        before = next;
    }
    InsertAfter(before, entry);
    return true;
}

void DelayedList::DropPort(PortId port) {
    for (DelayedEntry* entry = Head(); entry != nullptr; entry = Next(entry)) {
        if (entry->port == port) {
            entry->port = 0;
        }
    }
}

}  // namespace zm
