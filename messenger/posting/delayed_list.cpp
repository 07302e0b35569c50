// DelayedList: insertion by due time with its two tie rules.
#include "messenger/posting/delayed_list.h"

namespace zm {

void DelayedList::InsertByTime(PortId port, const Message& message) {
    auto* entry = new DelayedEntry(port, message);
    const uint32_t due = message.time;
    DelayedEntry* first = Head();
    if (first == nullptr || first->message.time > due) {
        InsertAfter(nullptr, entry);
        return;
    }
    DelayedEntry* before = first;
    for (DelayedEntry* next = Next(before); next != nullptr && next->message.time < due;
         next = Next(next)) {
        before = next;
    }
    InsertAfter(before, entry);
}

void DelayedList::DropPort(PortId port) {
    for (DelayedEntry* entry = Head(); entry != nullptr; entry = Next(entry)) {
        if (entry->port == port) {
            entry->port = 0;
        }
    }
}

}  // namespace zm
