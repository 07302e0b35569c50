// The delayed list: message copies ordered by due time, waiting to enter the post ring.
#ifndef ORVANE_MESSENGER_POSTING_DELAYED_LIST_H
#define ORVANE_MESSENGER_POSTING_DELAYED_LIST_H

#include "messenger/lists/singly_linked_list.h"
#include "orvane/message.h"

namespace zm {

// One waiting message; the entry owns its copy (held inline: one allocation per entry).
struct DelayedEntry : ListNode {
    DelayedEntry(PortId to, const Message& copy) : port(to), message(copy) {}
    PortId port;  // 0: addressed to no port, dropped when due
    Message message;
};

// Ascending by the copies' time. Ties: a new entry due with the first entry goes behind it;
// further down, a new entry goes in front of the entries with its due time.
class DelayedList : public SinglyLinkedList<DelayedEntry> {
  public:
    // Inserts a copy of message by its time; false, list unchanged, when no memory is left for
    // the copy.
    bool InsertByTime(PortId port, const Message& message);
    // Readdresses every waiting message for port to no port.
    void DropPort(PortId port);
};

}  // namespace zm

#endif
