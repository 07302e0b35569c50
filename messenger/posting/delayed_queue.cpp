// DelayedQueue: the heap with the list's tie order.
#include "messenger/posting/delayed_queue.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "messenger/posting/post_ring.h"

namespace zm {

DelayedQueue::~DelayedQueue() {
    Clear();
    delete[] heapBlock_;
}

bool DelayedQueue::Reserve() {
    if (size_ < capacity_) {
        return pool_.Reserve(1);
    }
    // The grown heap is obtained first and put in place only once the entry is there too.
    const size_t grown = capacity_ == 0 ? kFirstCapacity : 2 * capacity_;
    auto* block = new (std::nothrow) char[(grown + kArity) * sizeof(Node)];
    if (block == nullptr || !pool_.Reserve(1)) {
        delete[] block;
        return false;
    }
    // Node 1 on a cache line: then the four children of every node share one line.
    const auto line = reinterpret_cast<uintptr_t>(block + sizeof(Node) + kLine - 1) & ~(kLine - 1);
    auto* heap = reinterpret_cast<Node*>(line) - 1;
    std::copy(heap_, heap_ + size_, heap);
    delete[] heapBlock_;
    heapBlock_ = block;
    heap_ = heap;
    capacity_ = grown;
    return true;
}

bool DelayedQueue::InsertByTime(PortId port, const Message& message) {
    if (!Reserve()) {
        return false;
    }
    if (nextTie_ < 2) {
        Renumber();
    }
    PostedMessage* entry = pool_.Take();
    entry->port = port;
    CopyMessage(&entry->message, &message);
    const uint32_t due = message.time;
    const uint32_t tie = nextTie_--;
    if (size_ > 0 && DueOf(heap_[0]) == due) {
        // Lowering the first entry's key keeps it first: the heap stays ordered.
        heap_[0].key = Key(due, nextTie_--);
    }
    heap_[size_] = {Key(due, tie), entry};
    SiftUp(size_++);
    return true;
}

PostedMessage* DelayedQueue::PopFirst() {
    PostedMessage* first = heap_[0].entry;
    const Node last = heap_[--size_];
    if (size_ > 0) {
        FillRoot(last);
        PrefetchFirst();
    }
    return first;
}

void DelayedQueue::PrefetchFirst() const {
    const auto* bytes = reinterpret_cast<const char*>(heap_[0].entry);
    for (size_t at = 0; at < sizeof(PostedMessage); at += kLine) {
        __builtin_prefetch(bytes + at);
    }
}

void DelayedQueue::DropPort(PortId port) {
    for (size_t i = 0; i < size_; ++i) {
        if (heap_[i].entry->port == port) {
            heap_[i].entry->port = 0;
        }
    }
}

void DelayedQueue::Clear() {
    for (size_t i = 0; i < size_; ++i) {
        pool_.Give(heap_[i].entry);
    }
    size_ = 0;
}

void DelayedQueue::Renumber() {
    // A sorted array is a heap.
    std::sort(heap_, heap_ + size_, [](const Node& a, const Node& b) { return a.key < b.key; });
    const auto first = static_cast<uint32_t>(UINT32_MAX - size_ + 1);
    for (size_t i = 0; i < size_; ++i) {
        heap_[i].key = Key(DueOf(heap_[i]), static_cast<uint32_t>(first + i));
    }
    nextTie_ = first - 1;
}

void DelayedQueue::SiftUp(size_t at) {
    const Node node = heap_[at];
    while (at > 0) {
        const size_t parent = (at - 1) / kArity;
        if (heap_[parent].key <= node.key) {
            break;
        }
        heap_[at] = heap_[parent];
        at = parent;
    }
    heap_[at] = node;
}

void DelayedQueue::FillRoot(Node last) {
    size_t hole = 0;
    for (size_t first = 1; first < size_; first = kArity * hole + 1) {
        size_t least = first;
        const size_t end = std::min(first + kArity, size_);
        for (size_t child = first + 1; child < end; ++child) {
            least = heap_[child].key < heap_[least].key ? child : least;
        }
        heap_[hole] = heap_[least];
        hole = least;
    }
    heap_[hole] = last;
    SiftUp(hole);
}

}  // namespace zm
