// The delayed queue: message copies waiting, by due time, to enter the post ring.
#ifndef ORVANE_MESSENGER_POSTING_DELAYED_QUEUE_H
#define ORVANE_MESSENGER_POSTING_DELAYED_QUEUE_H

#include <cstddef>
#include <cstdint>

#include "orvane/message.h"
#include "posting/entry_pool.h"

namespace zm {

// The order is that of a list sorted by due time into which every message is inserted thus:
// in front when the list is empty or its first entry is due later; otherwise in front of the
// first entry behind the first whose due time is at least the new one's, or at the end. So a
// message due at the same time as messages already waiting goes before them, except behind the
// first entry when that one has the same due time (a full ring's overflow 32, 33, 34, 35 comes
// out as 32, 35, 34, 33).
//
// A heap keyed on (due time, tie) gives exactly that order. Ties come from a counter
// that only goes down, so a new entry sorts before every waiting entry of its due time.
// Entries due at the same time as the first one go right behind it, newest first, so they wait
// on a stack beside the heap instead (a burst: a full ring's overflow is one): pushing one is a
// store, and when the first entry leaves, the stack's top takes the heap's root with the newest
// tie, the least key of all, without a walk down the heap. An entry due before the first one
// moves the stack into the heap, in its order, before it goes in front.
// Entries come from the pool shared with the post ring, which grows by blocks and never
// shrinks; the heap grows by doubling. Once both have grown, waiting allocates nothing.
class DelayedQueue {
  public:
    // Entries come from pool, which must outlive the queue. firstTie is where the tie counter
    // starts; tests start it near its end to see the renumbering.
    explicit DelayedQueue(EntryPool& pool, uint32_t firstTie = UINT32_MAX)
        : pool_(pool), nextTie_(firstTie) {}
    ~DelayedQueue();
    DelayedQueue(const DelayedQueue&) = delete;
    DelayedQueue& operator=(const DelayedQueue&) = delete;

    bool Empty() const { return size_ == 0; }
    size_t size() const { return size_ + burst_; }
    // The entry due first, and its due time (read from the heap, not the entry); the queue
    // must not be empty.
    const PostedMessage& First() const { return *heap_[0].entry; }
    uint32_t FirstDue() const { return DueOf(heap_[0]); }

    // Inserts a copy of message by its time. False, queue unchanged, when the pool or the heap
    // cannot grow for it.
    bool InsertByTime(PortId port, const Message& message);
    // Takes the first entry out of the order; the caller owns it now (it goes to the ring or
    // back to the pool). Needs !Empty().
    PostedMessage* PopFirst();
    // Readdresses every waiting message for port to no port.
    void Unaddress(PortId port);
    // Drops every waiting message, giving the entries back to the pool.
    void Clear();

  private:
    struct Node {
        uint64_t key;  // due time in the high half, tie in the low half
        PostedMessage* entry;
    };
    static constexpr size_t kFirstCapacity = 64;  // nodes; doubles when full
    // Four children a node, 16-byte nodes: a node's children fill one 64-byte cache line, and
    // 50,000 waiting messages are eight levels deep instead of sixteen.
    static constexpr size_t kArity = 4;
    static constexpr uintptr_t kLine = 64;

    static uint64_t Key(uint32_t due, uint32_t tie) { return uint64_t{due} << 32 | tie; }
    static uint32_t DueOf(const Node& node) { return static_cast<uint32_t>(node.key >> 32); }
    // Room for one more node and a free entry; false, nothing changed, when memory is missing.
    bool Reserve();
    // Gives every entry in the heap a new tie in the same order, from the top of the range
    // down, so that the counter has room again (the stack's entries have none). Cannot fail.
    void Renumber();
    // The stack's entries, oldest at burstAt(0), newest at burstAt(burst_ - 1), kept at the
    // top end of the heap's block. The stack is empty whenever the heap is.
    PostedMessage*& burstAt(size_t fromTop) { return heap_[capacity_ - 1 - fromTop].entry; }
    // Moves the stack's entries into the heap, behind the first entry and in their order.
    void FlushBurst();
    void SiftUp(size_t at);
    // Refills the root after a pop with the last node: the hole goes down along the smaller
    // children to a leaf, then the node rises from there (one comparison a level on the way
    // down, and the last node seldom rises far).
    void FillRoot(Node last);
    // Asks for the first entry's copy to be brought into the cache: it is usually the next one
    // due, long unread, and the slice that moves it copies all of it.
    void PrefetchFirst() const;

    EntryPool& pool_;
    Node* heap_ = nullptr;  // inside heapBlock_, placed for the cache lines
    char* heapBlock_ = nullptr;
    size_t size_ = 0;      // nodes in the heap
    size_t burst_ = 0;     // entries on the stack
    size_t capacity_ = 0;  // nodes in heap_, for the heap and the stack together
    uint32_t nextTie_;
};

}  // namespace zm

#endif
